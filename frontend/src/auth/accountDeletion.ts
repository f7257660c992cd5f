// Asks the backend to delete the signed-in account and says what the deletion dialog shows when it did not.
import { track } from "../analytics/analytics";
import { AnalyticsEvent } from "../analytics/events";
import { deleteAccountFunction, NO_ANSWER } from "../backend/services";
import { CONNECTION_FAILED } from "./signInRoads";

export const DELETE_FAILED = "Account konnte nicht gelöscht werden.";

/** Null when the account is gone, else the text for the dialog (empty when the backend named no reason). */
export async function requestAccountDeletion(): Promise<string | null> {
  track(AnalyticsEvent.AccountDeleted);
  const { data, error } = await deleteAccountFunction();
  if (error) return error.status === NO_ANSWER ? CONNECTION_FAILED : DELETE_FAILED;
  const refusal = data?.error;
  if (refusal === undefined || refusal === null) return null;
  return typeof refusal === "string" ? refusal : DELETE_FAILED;
}
