// What the page uses of the crash-report library, imported by name so the chunk loaded after the first screen holds
// only that: a dynamic import of the library itself would keep every export.
export { captureException, init } from "@sentry/browser";
