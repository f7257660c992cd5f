/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, loadEnv, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const root = fileURLToPath(new URL(".", import.meta.url));
// One version for the native build and the front end.
const appVersion = readFileSync(new URL("../VERSION", import.meta.url), "utf8").trim();

// The web fonts are a build setting, so a test build can run without any outside host.
const FONT_MARKER = "<!-- web fonts -->";

function webFonts(cssUrl: string, fileOrigin: string): Plugin {
  return {
    name: "vantoro-web-fonts",
    transformIndexHtml(html) {
      const links = cssUrl
        ? [
            `<link rel="preconnect" href="${new URL(cssUrl).origin}" />`,
            ...(fileOrigin ? [`<link rel="preconnect" href="${fileOrigin}" crossorigin />`] : []),
            `<link rel="stylesheet" href="${cssUrl.replaceAll("&", "&amp;")}" />`,
          ].join("\n    ")
        : "";
      return html.replace(FONT_MARKER, links);
    },
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, root, "VITE_");
  // The native binding is chosen when the bundle is built: a production bundle never contains the fake.
  const binding = env.VITE_NATIVE_BINDING === "fake" ? "fakeBinding" : "desktopBinding";
  // Without analytics or crash-report settings the vendor's library is left out (the clients check the same settings).
  const absentVendor = `${root}src/analytics/absentVendor.ts`;
  const analyticsOn = Boolean(env.VITE_ANALYTICS_KEY && env.VITE_ANALYTICS_HOST);
  const crashReportsOn = Boolean(env.VITE_CRASH_DSN);
  return {
    plugins: [react(), tailwindcss(), webFonts(env.VITE_FONTS_CSS_URL ?? "", env.VITE_FONTS_FILE_ORIGIN ?? "")],
    define: { __APP_VERSION__: JSON.stringify(appVersion) },
    resolve: {
      alias: {
        "@native-binding": `${root}src/native/${binding}.ts`,
        "@page-driver": `${root}src/test/${binding === "fakeBinding" ? "pageDriver" : "pageDriverOff"}.ts`,
        ...(analyticsOn ? {} : { "posthog-js": absentVendor }),
        ...(crashReportsOn ? {} : { "@sentry/browser": absentVendor }),
        // Rule data shared with the service, imported at build time.
        "@shared-rules": fileURLToPath(new URL("../src/shared/rules", import.meta.url)),
        // The backend stand-in's zone arithmetic, for the fake native layer of test builds.
        "@stand-in": fileURLToPath(new URL("../src/testing/backend-standin/lib", import.meta.url)),
      },
    },
    // The desktop app embeds the bundle; the size of the first screen's script is expected.
    build: { target: "es2022", sourcemap: false, chunkSizeWarningLimit: 1500 },
    test: {
      environment: "jsdom",
      setupFiles: ["./src/test/setup.ts"],
      include: ["src/**/*.test.{ts,tsx}"],
      restoreMocks: true,
      // Screen tests drive whole screens in jsdom; on a loaded machine (or CI's two cores) one takes seconds.
      testTimeout: 20_000,
      env: { TZ: "Europe/Zurich" },
    },
  };
});
