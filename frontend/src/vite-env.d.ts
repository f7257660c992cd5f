/// <reference types="vite/client" />

declare const __APP_VERSION__: string;

interface ImportMetaEnv {
  readonly VITE_NATIVE_BINDING: string;
  readonly VITE_BACKEND_URL: string;
  readonly VITE_BACKEND_PUBLISHABLE_KEY: string;
  readonly VITE_BACKEND_ALLOWED_HOSTS: string;
  readonly VITE_ANALYTICS_KEY: string;
  readonly VITE_ANALYTICS_HOST: string;
  readonly VITE_CRASH_DSN: string;
  readonly VITE_WEBSITE_URL: string;
  readonly VITE_EXTENSION_CHROME_URL: string;
  readonly VITE_EXTENSION_FIREFOX_URL: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
