// Bundled in place of the analytics or the crash-report library when the build sets no key or address for it, so the
// shipped files carry neither that vendor's code nor its hosts. Nothing calls it: without the setting no client starts.
function absent(): never {
  throw new Error("This build has no analytics or crash-report client.");
}

export const init = absent;
export const captureException = absent;
export default { init: absent };
