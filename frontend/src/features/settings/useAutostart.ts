// Starting Vantoro with Windows: asked once when the screen shows, changed one command at a time.
import { useEffect, useRef, useState } from "react";
import { errorText, invoke } from "../../native/native";

export type AutostartState = "pending" | "on" | "off";

export function useAutostart() {
  const [state, setState] = useState<AutostartState>("pending");
  const [changing, setChanging] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  useEffect(() => {
    let live = true;
    invoke("get_autostart_enabled").then(
      (enabled) => live && setState(enabled ? "on" : "off"),
      // Unknown counts as on, and the switch stays usable.
      () => live && setState("on"),
    );
    return () => {
      live = false;
    };
  }, []);

  const toggle = async () => {
    if (state === "pending" || running.current) return;
    const target = state === "off";
    running.current = true;
    setChanging(true);
    setError(null);
    try {
      await invoke("set_autostart_enabled", { enabled: target });
      setState(target ? "on" : "off");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      running.current = false;
      setChanging(false);
    }
  };

  return { state, changing, error, toggle };
}
