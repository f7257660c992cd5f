// The fixed table of analytics event names; this client sends the first fifteen.

export const AnalyticsEvent = {
  AppOpened: "app_opened",
  AppUpdated: "app_updated",
  FocusSessionStarted: "focus_session_started",
  FocusSessionAborted: "focus_session_aborted",
  FocusSessionCompleted: "focus_session_completed",
  TypingChallengeShown: "typing_challenge_shown",
  TypingChallengePassed: "typing_challenge_passed",
  ExtensionSetupStarted: "extension_setup_started",
  ExtensionSetupCompleted: "extension_setup_completed",
  ExtensionSetupSkipped: "extension_setup_skipped",
  ClassSessionJoined: "class_session_joined",
  ClassSessionLeft: "class_session_left",
  ClassJoined: "class_joined",
  SignupCompleted: "signup_completed",
  AccountDeleted: "account_deleted",
  // Names shared with the other clients of the product; this client never sends them.
  DownloadStarted: "download_started",
  AppStoreClicked: "app_store_clicked",
  PortalLinkClicked: "portal_link_clicked",
  OutboundClicked: "outbound_clicked",
  ClassInvitationAccepted: "class_invitation_accepted",
  SignupStarted: "signup_started",
  EmailVerified: "email_verified",
  OtpResendRequested: "otp_resend_requested",
  OtpVerificationFailed: "otp_verification_failed",
  OrgCreated: "org_created",
  OrgJoined: "org_joined",
  ClassCreated: "class_created",
  ClassJoinCodeShared: "class_join_code_shared",
  ClassInvitationsSent: "class_invitations_sent",
  ScheduleCreated: "schedule_created",
  SchedulePauseCreated: "schedule_pause_created",
  ProfileCreated: "profile_created",
  ProfileEdited: "profile_edited",
  LiveSessionStarted: "live_session_started",
  LiveSessionEnded: "live_session_ended",
  MonitoringOpened: "monitoring_opened",
  ReportViewed: "report_viewed",
  ScreenViewed: "screen_viewed",
  BetaWelcomeShown: "beta_welcome_shown",
  BetaWelcomeAcknowledged: "beta_welcome_acknowledged",
  FeedbackOpened: "feedback_opened",
  FeedbackSubmitted: "feedback_submitted",
  ScreentimePermissionGranted: "screentime_permission_granted",
  ScreentimePermissionDenied: "screentime_permission_denied",
  SpaceAttested: "space_attested",
} as const;

export type AnalyticsEventName = (typeof AnalyticsEvent)[keyof typeof AnalyticsEvent];
type Source = { source?: "onboarding" };

/** Properties of the events this client sends. */
export interface SentEventProperties {
  app_opened: { is_first_open: boolean };
  app_updated: { from_version: string; to_version: string };
  focus_session_started: { duration_min: number; source: "self" };
  focus_session_aborted: { duration_min: number; source: "self" };
  focus_session_completed: { duration_min: number; source: "self" };
  typing_challenge_shown: undefined;
  typing_challenge_passed: undefined;
  extension_setup_started: Source | undefined;
  extension_setup_completed: Source | undefined;
  extension_setup_skipped: Source | undefined;
  class_session_joined: { join_source: "prompt" | "auto" | "join" | "rejoin" };
  class_session_left: undefined;
  class_joined: { is_first_class: boolean };
  signup_completed: { method: "email" | "google" | "azure" };
  account_deleted: undefined;
}

export type SentEventName = keyof SentEventProperties;
