// The program whose window was just minimised, for 3.5 s after the last "app-blocked".
import { useEffect, useState } from "react";
import { listenUntilReleased } from "../../native/native";

export const BLOCKED_NOTICE_MS = 3500;

export function useBlockedAppNotice(): string | null {
  const [exe, setExe] = useState<string | null>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const release = listenUntilReleased("app-blocked", (payload) => {
      setExe(String(payload));
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        setExe(null);
      }, BLOCKED_NOTICE_MS);
    });
    return () => {
      release();
      if (timer !== null) clearTimeout(timer);
    };
  }, []);
  return exe;
}
