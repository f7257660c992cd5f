// One id per page load that tells this load's presence announcements apart from others of the student.
let instanceId: string | null = null;

export function drawPresenceInstanceId(): string {
  if (instanceId === null) {
    instanceId =
      typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
        ? crypto.randomUUID()
        : `${Date.now()}${Math.random().toString(36).slice(2)}`;
  }
  return instanceId;
}
