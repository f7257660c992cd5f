// A scenario file for runs by hand: {"seed": <what the control API's seed takes>, "scripts": [<what its
// script call takes>, ...]}.
import { readFileSync } from "node:fs";
import { seed } from "./seed.mjs";

export class ScenarioError extends Error {}

/** Reads FILE and applies it to WORLD; a file that does not read throws a ScenarioError with the reason. */
export function applyScenario(world, file) {
  let scenario;
  try {
    scenario = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    throw new ScenarioError(`scenario ${file} does not read: ${error.message}`);
  }
  if (scenario === null || typeof scenario !== "object" || Array.isArray(scenario)) {
    throw new ScenarioError(`scenario ${file} is not a JSON object`);
  }
  for (const key of Object.keys(scenario)) {
    if (key !== "seed" && key !== "scripts") throw new ScenarioError(`scenario ${file}: unknown part ${key}`);
  }
  try {
    const seeded = scenario.seed ? seed(world, scenario.seed) : null;
    for (const script of scenario.scripts ?? []) world.scripts.add(script);
    return seeded;
  } catch (error) {
    throw new ScenarioError(`scenario ${file}: ${error.message}`);
  }
}
