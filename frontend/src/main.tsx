// Start-up, in this order, before anything is drawn.
import { createRoot } from "react-dom/client";
import { initAnalytics, trackStart } from "./analytics/analytics";
import { initCrashReports } from "./analytics/crashReports";
import { RootScreen } from "./app/RootScreen";
import { backend, connectivity } from "./backend/client";
import { drawPresenceInstanceId } from "./backend/presenceInstance";
import { reportAppCatalog } from "./features/profiles/catalogCheck";
import "./index.css";
import { installPageDriver } from "@page-driver";

reportAppCatalog(); // the catalog itself is built when its module loads
connectivity();
backend(); // throws for a backend host outside the allowed list: nothing is drawn
initAnalytics();
drawPresenceInstanceId();
initCrashReports();
document.addEventListener("contextmenu", (event) => event.preventDefault());
trackStart();
installPageDriver(); // test builds only
createRoot(document.getElementById("root")!).render(<RootScreen />);
