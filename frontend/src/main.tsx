// Start-up, in this order, before anything is drawn.
import { createRoot } from "react-dom/client";
import { loadAnalytics, trackStart } from "./analytics/analytics";
import { initCrashReports, loadCrashReports } from "./analytics/crashReports";
import { afterFirstScreen } from "./app/afterFirstScreen";
import { RootScreen } from "./app/RootScreen";
import { backend, connectivity } from "./backend/client";
import { drawPresenceInstanceId } from "./backend/presenceInstance";
import { reportAppCatalog } from "./features/profiles/catalogCheck";
import "./index.css";
import { installPageDriver } from "@page-driver";

reportAppCatalog(); // the catalog itself is built when its module loads
connectivity();
backend(); // throws for a backend host outside the allowed list: nothing is drawn
drawPresenceInstanceId();
initCrashReports(); // holds what fails until the client is there
document.addEventListener("contextmenu", (event) => event.preventDefault());
trackStart();
installPageDriver(); // test builds only
createRoot(document.getElementById("root")!).render(<RootScreen />);
// The vendors' clients weigh more than the first screen's own script: they come after it, and what happened before
// they arrive waits for them.
afterFirstScreen(() => {
  void loadAnalytics();
  void loadCrashReports();
});
