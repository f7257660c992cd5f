// Writes the build settings ("VITE_…") of one front-end mode as Vite resolves them (the mode's settings files, an
// environment variable of the same name winning), so the native build composes its content-security policy from
// exactly what the front end was built with.
//   node frontend-settings.mjs <frontend folder> <mode> <output file>
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [frontendArg, mode, outFile] = process.argv.slice(2);
const frontendDir = resolve(frontendArg);
const require = createRequire(join(frontendDir, "package.json"));
const viteManifest = require.resolve("vite/package.json");
const entry = JSON.parse(readFileSync(viteManifest, "utf8")).exports["."].import;
const { loadEnv } = await import(pathToFileURL(join(dirname(viteManifest), entry)).href);

const settings = loadEnv(mode, frontendDir, "VITE_");
writeFileSync(outFile, JSON.stringify({ mode, settings }, null, 2) + "\n");
