// The root screen: starts the page's listeners and timers and shows the first gate that applies.
import { Fragment, useEffect, useState, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { isPrivateEmailAddress } from "../auth/privateEmail";
import { loadKnownAccount } from "../backend/offlineCache";
import { useOnline } from "../ui/online";
import { ExtensionSetupDialog } from "../features/extensionSetup/ExtensionSetupDialog";
import { useAcceptHold } from "../features/classSession/acceptHold";
import { InvitationLayer } from "../features/classSession/InvitationLayer";
import { LeaveConfirmation } from "../features/classSession/LeaveConfirmation";
import { LockTypeChooser } from "../features/dashboard/LockTypeChooser";
import { TypingChallenge } from "../features/lock/TypingChallenge";
import { NameScreen } from "../features/account/NameScreen";
import { PrivateAccountScreen } from "../features/account/PrivateAccountScreen";
import { isOnboardingDone } from "../features/onboarding/doneMarker";
import { OnboardingScreen } from "../features/onboarding/OnboardingScreen";
import { browserReadiness } from "../features/protection/readiness";
import { SignInScreen } from "../features/signIn/SignInScreen";
import { useAppStore } from "../stores/appStore";
import { useAuthStore } from "../stores/authStore";
import { BrandBackdrop } from "../ui/BrandBackdrop";
import { LockGate } from "./LockGate";
import { MainView } from "./MainView";
import {
  useFailsafe,
  useHealthPoll,
  useKnownUserTimers,
  useLessonChanged,
  useMountLog,
  useOfflineOffer,
  useOnlineAgain,
  useReturnRefresh,
  useSessionReaction,
  useSessionTick,
  useUpdateDeferral,
  useUserReaction,
} from "./rootEffects";
import { Spinner } from "../ui/Spinner";

export const SCHOOL_NUDGE_PREFIX = "vantoro-school-nudge-seen:";

function storedFlag(key: string): boolean {
  try {
    return localStorage.getItem(key) === "1";
  } catch {
    return false;
  }
}

export function RootScreen() {
  const auth = useAuthStore(
    useShallow((s) => ({
      session: s.session,
      user: s.user,
      initialized: s.initialized,
      needsProfileName: s.needsProfileName,
      initializeAuth: s.initializeAuth,
    })),
  );
  const app = useAppStore(
    useShallow((s) => ({
      isLocked: s.isLocked,
      classState: s.classState,
      pendingInvite: s.pendingInvite,
      extSetupDismissed: s.extSetupDismissed,
      extSetupOpen: s.extSetupOpen,
      // What the gates need of the health record, not the record: a check every 7 s that changes nothing here
      // draws nothing again.
      browsersNeedSetup: s.protectionHealth.browsers.some((b) => browserReadiness(b) === "missing"),
      serviceAndBridgeUp: s.protectionHealth.service && s.protectionHealth.bridge,
      openExtSetup: s.openExtSetup,
      sessionActionPending: s.sessionActionPending,
      sessionActionError: s.sessionActionError,
    })),
  );
  const [lockTypeChooserOpen, setLockTypeChooserOpen] = useState(false);
  const [typingChallengeOpen, setTypingChallengeOpen] = useState(false);
  const [leaveConfirmOpen, setLeaveConfirmOpen] = useState(false);
  const [continuedPrivate, setContinuedPrivate] = useState(false);
  const [onboardingFinishedFor, setOnboardingFinishedFor] = useState<string | null>(null);
  const acceptHold = useAcceptHold(app.pendingInvite, app.isLocked);
  useOnline(); // keeps the connectivity monitor running for the life of the page

  const sessionUserId = auth.session?.user?.id ?? null;
  const userId = auth.user?.id ?? null;

  useMountLog();
  useUpdateDeferral(app.pendingInvite);
  useEffect(() => useAuthStore.getState().initializeAuth(), []);
  useSessionReaction(sessionUserId);
  useUserReaction(userId);
  useOfflineOffer(userId, sessionUserId !== null);
  useLessonChanged();
  useKnownUserTimers(userId);
  useHealthPoll();
  useReturnRefresh(userId);
  useOnlineAgain(userId);

  const onboardingDue = userId !== null && onboardingFinishedFor !== userId && !isOnboardingDone(userId);
  const autoSetup =
    auth.session !== null &&
    !app.isLocked &&
    app.pendingInvite === null &&
    !onboardingDue &&
    !app.extSetupDismissed &&
    !app.extSetupOpen &&
    app.browsersNeedSetup &&
    app.serviceAndBridgeUp;
  useEffect(() => {
    if (autoSetup) app.openExtSetup(true);
  }, [autoSetup, app]);

  useFailsafe();
  // The challenge belongs to the lock it was opened on.
  useEffect(() => {
    if (!app.isLocked) setTypingChallengeOpen(false);
  }, [app.isLocked]);
  useSessionTick(app.isLocked || app.classState === "active");

  const acceptInvite = () => {
    const s = useAppStore.getState();
    if (!s.pendingInvite) return;
    acceptHold.begin(s.pendingInvite, s.pendingInviteProfile);
    void s.acceptInvite("prompt");
  };
  // The overlay keeps its place across gates 5 to 7, so the joining view fades out over the lock screen it led to.
  const withInvitation = (gate: string, content: ReactNode) => (
    <>
      <Fragment key={gate}>{content}</Fragment>
      <InvitationLayer hold={acceptHold.hold} onAccept={acceptInvite} />
    </>
  );

  // 1. Not initialised: a spinner, on the app's background when an account is known.
  if (!auth.initialized) {
    const known = auth.user !== null || loadKnownAccount() !== null;
    return known ? (
      <div data-testid="start-spinner" className="flex h-full items-center justify-center bg-slate-50">
        <Spinner />
      </div>
    ) : (
      <BrandBackdrop>
        <div data-testid="start-spinner">
          <Spinner light />
        </div>
      </BrandBackdrop>
    );
  }
  // 2. No user.
  if (auth.user === null) return <SignInScreen />;
  // 3. The account has no name yet.
  if (auth.needsProfileName) return <NameScreen />;
  // 4. Signed in with a private Google or Microsoft address.
  const provider = auth.session?.user?.app_metadata?.provider;
  const email = auth.session?.user?.email ?? "";
  if (
    auth.session !== null &&
    (provider === "google" || provider === "azure") &&
    email !== "" &&
    isPrivateEmailAddress(email) &&
    !continuedPrivate &&
    !storedFlag(SCHOOL_NUDGE_PREFIX + auth.session.user.id)
  ) {
    return (
      <PrivateAccountScreen
        userId={auth.session.user.id}
        email={email}
        provider={provider}
        onContinue={() => {
          try {
            localStorage.setItem(SCHOOL_NUDGE_PREFIX + auth.session!.user.id, "1");
          } catch {
            // The choice still holds for this page's life.
          }
          setContinuedPrivate(true);
        }}
      />
    );
  }
  // 5. A running focus or class session.
  if (app.isLocked) {
    const onEndSession = () => {
      const s = useAppStore.getState();
      if (s.classState === "active" && s.classSession) {
        s.clearSessionActionError();
        setLeaveConfirmOpen(true);
      } else if (s.lockType === "text") {
        setTypingChallengeOpen(true);
      } else {
        void s.unlockSession();
      }
    };
    return withInvitation(
      "lock",
      <>
        <LockGate onEndSession={onEndSession} />
        {leaveConfirmOpen && (
          <LeaveConfirmation
            pending={app.sessionActionPending}
            error={app.sessionActionError}
            onCancel={() => {
              useAppStore.getState().clearSessionActionError();
              setLeaveConfirmOpen(false);
            }}
            onConfirm={async () => {
              await useAppStore.getState().leaveSession();
              if (useAppStore.getState().classState === "idle") setLeaveConfirmOpen(false);
            }}
          />
        )}
        {typingChallengeOpen && (
          <TypingChallenge
            onCancel={() => setTypingChallengeOpen(false)}
            onSuccess={() => {
              setTypingChallengeOpen(false);
              void useAppStore.getState().unlockSession();
            }}
          />
        )}
        <ExtensionSetupDialog />
      </>,
    );
  }
  // 6. Onboarding not finished for this student.
  if (onboardingDue) {
    return withInvitation(
      "onboarding",
      <OnboardingScreen userId={userId!} onFinished={() => setOnboardingFinishedFor(userId)} />,
    );
  }
  // 7. The main view.
  return withInvitation(
    "main",
    <>
      <MainView onChooseLockType={() => setLockTypeChooserOpen(true)} />
      {lockTypeChooserOpen && <LockTypeChooser onClose={() => setLockTypeChooserOpen(false)} />}
      <ExtensionSetupDialog />
    </>,
  );
}
