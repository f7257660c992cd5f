// Whether the account still needs a name, and saving the name the student gives.
import { currentUser, updateNameMetadata } from "../backend/auth";
import { selectUserNames, updateUserNames } from "../backend/services";
import { accountPage } from "./account";
import { firstNameOf, lastNameOf } from "./names";

const named = (value: unknown) => typeof value === "string" && value.trim() !== "";

/**
 * Whether the name form must be shown for the current account; null when the answer must not change the gate (no
 * current user, or the account changed while asking).
 */
export async function needsProfileNameNow(): Promise<boolean | null> {
  const generation = accountPage.accountGeneration;
  const stillCurrent = () => accountPage.accountGeneration === generation;
  const { data: user } = await currentUser();
  if (!user) return null;
  const row = await selectUserNames(user.id);
  if (!stillCurrent()) return null;
  // A failed read must not lock the student out of the app.
  if (row.error) return false;
  if (named(row.data?.first_name) || named(row.data?.last_name)) return false;
  const first = firstNameOf(user).trim();
  const last = lastNameOf(user).trim();
  if (first === "" && last === "") return true;
  // The account already carries a name (an e-mail sign-up, or one given by the provider): copy it into the row.
  await updateUserNames(user.id, first, last);
  return stillCurrent() ? false : null;
}

/** Saves the name to the account and to its `users` row; `saved` tells whether it still counts for this account. */
export async function saveProfileNames(
  firstName: string,
  lastName: string,
): Promise<{ error?: string; saved: boolean }> {
  const generation = accountPage.accountGeneration;
  const first = firstName.trim();
  const last = lastName.trim();
  const meta = await updateNameMetadata(first, last);
  if (meta.error || !meta.data) return { error: meta.error?.message ?? "Kein Konto", saved: false };
  const row = await updateUserNames(meta.data.id, first, last);
  if (row.error) return { error: row.error.message, saved: false };
  return { saved: accountPage.accountGeneration === generation };
}
