// Asks for the student's name when the account has none: teachers find the student by it in the school portal.
import { useState } from "react";
import { useAuthStore } from "../../stores/authStore";
import { BrandCardScreen, CardTitle, MessageBoxes, NameFields, PrimaryButton } from "../../ui/BrandCard";

export const SAVE_FAILED = "Speichern fehlgeschlagen. Bitte versuche es erneut.";

export function NameScreen() {
  const saveProfileName = useAuthStore((s) => s.saveProfileName);
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const complete = firstName.trim() !== "" && lastName.trim() !== "";

  const submit = async () => {
    if (!complete || saving) return;
    setSaving(true);
    setFailed(false);
    try {
      const { error } = await saveProfileName(firstName, lastName);
      // The backend's own words mean nothing to a student here.
      if (error !== undefined) setFailed(true);
    } finally {
      setSaving(false);
    }
  };

  return (
    <BrandCardScreen>
      <CardTitle title="Wie heisst du?">
        Damit deine Lehrpersonen dich im Schulportal erkennen, brauchen wir deinen Namen.
      </CardTitle>
      <MessageBoxes error={failed ? SAVE_FAILED : null} />
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <NameFields firstName={firstName} lastName={lastName} onFirstName={setFirstName} onLastName={setLastName} />
        <div className="mt-5">
          <PrimaryButton busy={saving} disabled={!complete || saving}>
            Weiter
          </PrimaryButton>
        </div>
      </form>
    </BrandCardScreen>
  );
}
