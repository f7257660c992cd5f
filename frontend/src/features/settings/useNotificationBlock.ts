// Whether Windows lets the app's notifications through, asked again whenever the window gets the focus.
import { useEffect, useState } from "react";
import type { NotificationBlock } from "../../domain/service";
import { invoke } from "../../native/native";

/** The block, or null; a setting that cannot be read counts as no block. */
export async function readNotificationBlock(): Promise<NotificationBlock> {
  try {
    return await invoke("get_notification_block");
  } catch (error) {
    console.warn("Notification setting unreadable:", error);
    return null;
  }
}

export function useNotificationBlock(): NotificationBlock {
  const [block, setBlock] = useState<NotificationBlock>(null);
  useEffect(() => {
    let latest = 0;
    let live = true;
    const ask = () => {
      const asked = ++latest;
      void readNotificationBlock().then((answer) => {
        if (live && asked === latest) setBlock(answer);
      });
    };
    ask();
    window.addEventListener("focus", ask);
    return () => {
      live = false;
      window.removeEventListener("focus", ask);
    };
  }, []);
  return block;
}
