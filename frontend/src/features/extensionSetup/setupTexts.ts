// Texts shared by the setup dialog and the onboarding.
export const SETUP_TITLE = "Browser-Schutz einrichten";
export const SETUP_TEXT =
  "Damit Vantoro auch im Browser ablenkende Webseiten blockiert, braucht jeder Browser einmal die Erweiterung. Ohne sie lässt sich der Browser während einer Fokus-Session nicht benutzen.";
