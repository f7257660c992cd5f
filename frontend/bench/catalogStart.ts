// Times, from a cold page, what the front end does with the catalog before its first drawing.
import "./startClock";
import { reportAppCatalog } from "../src/features/profiles/catalogCheck";

reportAppCatalog();
(window as unknown as { __catalogMs: number }).__catalogMs =
  performance.now() - (window as unknown as { __t0: number }).__t0;
