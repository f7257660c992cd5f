// Test builds only: end-to-end tests reach the stores through `window.__vantoroFakeStores`, for the steps whose
// screens are not built yet. The production bundle takes pageDriverOff.ts instead (and is checked for the name).
import { useAppStore } from "../stores/appStore";
import { useAuthStore } from "../stores/authStore";

declare global {
  interface Window {
    __vantoroFakeStores?: { app: typeof useAppStore; auth: typeof useAuthStore };
  }
}

export function installPageDriver(): void {
  window.__vantoroFakeStores = { app: useAppStore, auth: useAuthStore };
}
