// An invitation reaches the student: a system notification when the student chose them, the window in front always.
import {
  bringWindowToFront,
  notificationsAllowed,
  requestNotificationPermission,
  showNotification,
} from "../../native/native";
import { invitationNotificationsOn } from "../../stores/notificationChoices";

export function invitationNotice(className: string, renewed: boolean): { title: string; body: string } {
  return renewed
    ? {
        title: "Erneute Einladung",
        body: `Du bist noch nicht beigetreten. Tippe hier, um der Session für ${className} beizutreten.`,
      }
    : {
        title: "Einladung zur Fokus-Session",
        body: `Für ${className} läuft eine Session. Tippe hier, um beizutreten.`,
      };
}

async function notify(className: string, renewed: boolean): Promise<void> {
  try {
    let allowed = await notificationsAllowed();
    if (!allowed) allowed = (await requestNotificationPermission()) === "granted";
    if (!allowed) return;
    const { title, body } = invitationNotice(className, renewed);
    await showNotification(title, body);
  } catch (error) {
    console.warn("Notification failed:", error);
  }
}

export async function announceInvitation(className: string, renewed: boolean): Promise<void> {
  if (invitationNotificationsOn()) await notify(className, renewed);
  await bringWindowToFront();
}
