// Called by the test driver inside this service worker: one native message, one answer.
globalThis.askHost = (message) => chrome.runtime.sendNativeMessage("com.vantoro.bridge", message);
