// One browser in the setup dialog and the onboarding: its state, and the button that opens its store page.
import { ArrowUpRight, Check, Globe } from "lucide-react";
import { useEffect, useReducer, useState } from "react";
import type { BrowserStatus } from "../../domain/service";
import { ChromiumIcon } from "../../icons/BrandIcons";
import { invoke, openUrlInBrowser } from "../../native/native";
import { useAppStore } from "../../stores/appStore";
import { browserReadiness, needsSetupRelease } from "../protection/readiness";
import { firefoxProfileHint, profileToOpen, releaseCountdown, rowStatusLine } from "./setupRow";
import { browserStorePage } from "./storePages";

/** Draws the row again every second while `active` holds. */
function useSecondTick(active: boolean): void {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(tick, 1_000);
    return () => clearInterval(timer);
  }, [active]);
}

/** Releases a gated browser first, so that its window stays open for the store page. */
async function openStorePage(browser: BrowserStatus): Promise<void> {
  if (needsSetupRelease(browser)) {
    await invoke("release_browser_for_setup", { exe: browser.exe }).catch((error) =>
      console.warn("release_browser_for_setup failed:", error),
    );
    void useAppStore.getState().checkProtectionHealth();
  }
  void openUrlInBrowser(browser.exe, browserStorePage(browser.exe).url, profileToOpen(browser));
}

export function BrowserSetupRow({ browser, primary }: { browser: BrowserStatus; primary: boolean }) {
  const [opened, setOpened] = useState(false);
  const ready = browserReadiness(browser) === "ready";
  const countdown = releaseCountdown(browser);
  useSecondTick(countdown > 0);
  const page = browserStorePage(browser.exe);
  const hint = ready ? null : (firefoxProfileHint(browser) ?? page.hint);
  const line = rowStatusLine(browser, countdown, opened);
  const lineColour = ready ? "text-emerald-700" : countdown > 0 || opened ? "text-indigo-700" : "text-slate-500";

  const press = async () => {
    await openStorePage(browser);
    setOpened(true);
  };

  return (
    <li
      aria-label={browser.name}
      className={`rounded-xl border p-3 ${ready ? "border-emerald-200 bg-emerald-50" : "border-indigo-200 bg-indigo-50/60"}`}
    >
      <div className="flex items-center gap-3">
        <span
          className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg ${
            ready ? "bg-emerald-500 text-white" : "bg-white text-slate-600 shadow-sm"
          }`}
        >
          {page.icon === "chromium" ? <ChromiumIcon size={22} /> : <Globe className="h-5 w-5" aria-hidden />}
        </span>
        <div className="min-w-0 flex-1">
          <p className="break-words font-bold text-slate-900">{browser.name}</p>
          <p className={`break-words text-sm ${lineColour}`}>{line}</p>
        </div>
        {ready ? (
          <span
            role="img"
            aria-label="Bereit"
            className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-emerald-500 text-white"
          >
            <Check className="h-5 w-5" aria-hidden />
          </span>
        ) : (
          <button
            type="button"
            onClick={() => void press()}
            className={`flex shrink-0 items-center gap-1.5 rounded-lg px-3 py-2 text-sm font-semibold ${
              primary
                ? "bg-indigo-600 text-white hover:bg-indigo-700"
                : "border border-indigo-300 bg-white text-indigo-700 hover:bg-indigo-50"
            }`}
          >
            {opened ? "Erneut öffnen" : "Installieren"}
            <ArrowUpRight className="h-4 w-4" aria-hidden />
          </button>
        )}
      </div>
      {hint && <p className="mt-2 break-words pl-[3.25rem] text-xs text-slate-600">{hint}</p>}
    </li>
  );
}
