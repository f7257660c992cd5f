// Says that Windows holds back the app's notifications, and where to allow them.
import { ExternalLink, TriangleAlert } from "lucide-react";
import { webAddresses } from "../../config";
import type { NotificationBlock } from "../../domain/service";
import { openUrl } from "../../native/native";

export function NotificationBlockNotice({ block }: { block: Exclude<NotificationBlock, null> }) {
  const byPolicy = block === "policy";
  return (
    <div role="status" className="flex items-start gap-3 border-b border-amber-200 bg-amber-50 px-5 py-4">
      <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0 text-amber-600" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="font-medium text-amber-900">
          {byPolicy ? "Mitteilungen sind deaktiviert" : "Windows-Mitteilungen sind deaktiviert"}
        </p>
        <p className="mt-0.5 text-sm text-amber-800">
          {byPolicy
            ? "Deine Schule hat Mitteilungen auf diesem Gerät ausgeschaltet."
            : "Windows zeigt derzeit keine Mitteilungen von Vantoro an. Erlaube Mitteilungen in den Windows-Einstellungen."}
        </p>
        {!byPolicy && (
          <button
            type="button"
            onClick={() =>
              openUrl(webAddresses.notificationSettings).catch((error) =>
                console.warn("Opening the notification settings failed:", error),
              )
            }
            className="mt-3 inline-flex items-center gap-1.5 rounded-lg border border-amber-300 bg-white px-3 py-1.5 text-sm font-medium text-amber-900 hover:bg-amber-100"
          >
            Windows-Einstellungen
            <ExternalLink className="h-3.5 w-3.5" aria-hidden />
          </button>
        )}
      </div>
    </div>
  );
}
