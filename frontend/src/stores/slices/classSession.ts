// Class sessions: the student's live sessions at the backend, invitations, joining (by hand, by invitation or on
// its own), declining, leaving, and the view of the lesson the service runs, which is the authority on it.
import { track } from "../../analytics/analytics";
import { AnalyticsEvent } from "../../analytics/events";
import { signedInUserId } from "../../backend/signedInUser";
import { isOnline } from "../../backend/client";
import {
  answerInvitation,
  getMyActiveSession,
  getSessionProfile,
  rejoinSession,
  type BackendResult,
} from "../../backend/services";
import type { LessonState, PlanProfile } from "../../domain/service";
import type { AvailableClassSession, ClassSession, FocusProfile } from "../../domain/types";
import { announceInvitation } from "../../features/classSession/announce";
import {
  decisionOn,
  followLiveSessions,
  forgetDecision,
  rememberDecision,
  suppresses,
} from "../../features/classSession/classDecisions";
import {
  identityOfLesson,
  lessonRefOf,
  occurrenceKeyOf,
  plannedOffer,
  sameInvitation,
  sameLesson,
  sessionOfServiceLesson,
  sortRows,
  withAvailability,
  type SortedRows,
} from "../../features/classSession/sessionRecords";
import { removeSessionRecord } from "../../features/focusSession/sessionRecord";
import { profileFromPlan } from "../../features/profiles/profileRecords";
import { autoJoinOn, occurrenceKey } from "../../features/schedule/occurrences";
import { errorText, invoke, invokeLogged, uiLog } from "../../native/native";
import type { SliceCreator, SliceReset } from "../types";
import { leavePresence } from "./realtime";

export const JOIN_FAILED_TEXT = "Der Beitritt ist fehlgeschlagen. Bitte versuche es erneut.";
export const DECLINE_FAILED_TEXT = "Die Auswahl konnte nicht gespeichert werden. Bitte versuche es erneut.";
export const SESSION_ENDED_TEXT = "Diese Fokus-Session ist bereits beendet.";
export const LEAVE_FAILED_TEXT = "Verlassen fehlgeschlagen. Bitte versuche es erneut.";
/** The service's refusal of an automatic join. */
export const NOT_JOINED = "not_joined";

const DAY_MS = 86_400_000;
const OFFER_LOOK_AHEAD_MS = 60_000;

export type JoinSource = "prompt" | "auto";

export interface ClassSessionState {
  classState: "idle" | "active";
  classTimeLeft: number;
  classSession: ClassSession | null;
  classSessionProfile: FocusProfile | null;
  pendingInvite: ClassSession | null;
  pendingInviteProfile: FocusProfile | null;
  availableClassSession: AvailableClassSession | null;
  sessionActionPending: boolean;
  sessionActionError: string | null;
  serviceLesson: LessonState | null;
  _dismissedRemoteSessionId: string | null;
  _autoRefused: Set<string>;
  _lastNotifiedInviteKey: string | null;
}

export interface ClassSessionActions {
  checkActiveSession: () => Promise<void>;
  _offerPlannedLesson: () => Promise<void>;
  enforceSessionProfile: (auto: boolean) => Promise<boolean>;
  syncLessonFromService: () => Promise<void>;
  applyServiceLesson: (lesson: LessonState | null) => void;
  _confirmParticipation: (session: ClassSession) => Promise<void>;
  acceptInvite: (source?: JoinSource) => Promise<void>;
  declineInvite: () => Promise<void>;
  joinAvailableClassSession: () => Promise<void>;
  clearSessionActionError: () => void;
  leaveSession: () => Promise<void>;
  cleanupSession: () => void;
}

export const classSessionInitial = (): ClassSessionState => ({
  classState: "idle",
  classTimeLeft: 0,
  classSession: null,
  classSessionProfile: null,
  pendingInvite: null,
  pendingInviteProfile: null,
  availableClassSession: null,
  sessionActionPending: false,
  sessionActionError: null,
  serviceLesson: null,
  _dismissedRemoteSessionId: null,
  _autoRefused: new Set(),
  _lastNotifiedInviteKey: null,
});

// The presence channel is the realtime slice's, which leaves it on reset.
export const resetClassSession: SliceReset<ClassSessionState> = () => classSessionInitial();

const joinAvailability = (kind: string | undefined) => (kind === "left" ? "rejoin" : "join");

function withoutAvailability(session: AvailableClassSession): ClassSession {
  const { availability: _availability, ...rest } = session;
  return rest;
}

const sameJoinable = (a: AvailableClassSession | null, b: AvailableClassSession | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.sessionId === b.sessionId &&
    a.availability === b.availability &&
    a.profileId === b.profileId);

async function answered<T>(request: () => Promise<BackendResult<T>>): Promise<BackendResult<T>> {
  try {
    return await request();
  } catch (error) {
    return { data: null, error: { message: errorText(error), status: 0 } };
  }
}

const wholeSecondsUntil = (time: string) => Math.max(0, Math.floor((Date.parse(time) - Date.now()) / 1000) || 0);

export const createClassSessionSlice: SliceCreator<ClassSessionActions> = (set, get) => {
  const isSkipped = (session: ClassSession) => {
    const key = occurrenceKeyOf(session);
    return key !== null && get().skippedScheduleKeys.has(key);
  };

  /** Only planned lessons are joined on their own, and only while nothing of the student's speaks against it. */
  const eligibleForAutoJoin = (student: string, session: ClassSession) => {
    const s = get();
    return (
      session.scheduleId !== null &&
      session.scheduledStartAt !== null &&
      autoJoinOn(s.classAutoJoin, session.classId) &&
      !s._autoRefused.has(session.sessionId) &&
      decisionOn(student, session.sessionId) === null &&
      !isSkipped(session)
    );
  };

  const matchesService = (session: ClassSession) => {
    const lesson = get().serviceLesson;
    return lesson !== null && sameLesson(session, identityOfLesson(lesson));
  };

  // A join in flight: its invitation is not shown again while the service's answer is on its way.
  const beingJoined = (session: ClassSession) => {
    const { classState, classSession } = get();
    return classState === "active" && classSession !== null && sameLesson(session, classSession);
  };

  async function loadInviteProfile(invite: ClassSession): Promise<void> {
    const { data, error } = await answered(() => getSessionProfile(invite.profileId));
    if (error || !data || data.length === 0) return;
    if (sameInvitation(get().pendingInvite, invite)) {
      set({ pendingInviteProfile: profileFromPlan(data[0] as unknown as PlanProfile) });
    }
  }

  /** Steps after the backend's answer: the running session, invitations, the joinable session, the announcement. */
  async function applyRows(student: string, rows: SortedRows): Promise<void> {
    const { running } = rows;
    followLiveSessions(
      student,
      [running, ...rows.invitations, ...rows.joinable].filter((s) => s !== null),
    );
    if (get()._dismissedRemoteSessionId !== (running?.sessionId ?? null)) set({ _dismissedRemoteSessionId: null });

    const invitations = [...rows.invitations];
    let candidate: AvailableClassSession | null = null;
    if (running) {
      const decision = decisionOn(student, running.sessionId);
      const s = get();
      if (matchesService(running)) {
        if (s.classState === "active" && s.classSession) {
          // The service's end and profile stand; the row adds the backend's names and ids.
          set({ classSession: { ...running, endsAt: s.classSession.endsAt, profileId: s.classSession.profileId } });
          void get()._joinPresence(running.sessionId);
        }
      } else if (!decision && s.classState === "idle" && eligibleForAutoJoin(student, running)) {
        set({ classState: "active", classSession: running, availableClassSession: null });
        await get().enforceSessionProfile(true);
        if (get()._autoJoinUserId !== student) return;
      } else if (decision && !s.sessionActionPending) {
        candidate = withAvailability(running, joinAvailability(decision.kind));
        if (!suppresses(student, running)) invitations.unshift(running);
      } else if (!decision && running.sessionId !== s._dismissedRemoteSessionId) {
        invitations.unshift(running);
      }
    }

    const open: ClassSession[] = [];
    const suppressed: ClassSession[] = [];
    for (const invitation of invitations) {
      if (matchesService(invitation)) void get()._confirmParticipation(invitation);
      else if (beingJoined(invitation)) continue;
      else if (suppresses(student, invitation)) suppressed.push(invitation);
      else open.push(invitation);
    }

    const firstSuppressed = suppressed[0];
    const joinable =
      candidate ??
      (firstSuppressed
        ? withAvailability(firstSuppressed, joinAvailability(decisionOn(student, firstSuppressed.sessionId)?.kind))
        : (rows.joinable[0] ?? null));
    // An unchanged joinable session keeps its banner (and its countdown) as it is.
    if (!sameJoinable(get().availableClassSession, joinable)) set({ availableClassSession: joinable });

    if (open.length === 0) {
      set({ pendingInvite: null, pendingInviteProfile: null });
      return;
    }
    const idle = running === null && get().classState === "idle";
    const invite = (idle ? open.find((o) => eligibleForAutoJoin(student, o)) : undefined) ?? open[0];
    const seenBefore = sameInvitation(get().pendingInvite, invite);
    set({ pendingInvite: invite, pendingInviteProfile: seenBefore ? get().pendingInviteProfile : null });
    if (idle && eligibleForAutoJoin(student, invite)) {
      await get().acceptInvite("auto");
      return;
    }
    if (seenBefore) return;
    const profileLoaded = loadInviteProfile(invite);
    const key = `${invite.sessionId}:${invite.inviteRevision}`;
    if (!(isSkipped(invite) && invite.inviteRevision === 1) && key !== get()._lastNotifiedInviteKey) {
      set({ _lastNotifiedInviteKey: key });
      await announceInvitation(invite.className, invite.inviteRevision > 1);
    }
    await profileLoaded;
  }

  return {
    checkActiveSession: async () => {
      try {
        const asked = await signedInUserId();
        const { data, error } = await answered(() => getMyActiveSession());
        if (error) {
          console.warn("checkActiveSession:", error);
          if (!isOnline()) await get()._offerPlannedLesson();
          return;
        }
        // The rows are those of whoever was signed in when they were asked for.
        const user = await signedInUserId();
        if (user === null || user !== asked) return;
        const rows = sortRows(data ?? [], Date.now());
        if (get()._autoJoinUserId !== user) {
          set({ _autoJoinUserId: user });
          await get().loadDecisions();
          if (get()._autoJoinUserId !== user) return;
        }
        await applyRows(user, rows);
      } catch (error) {
        console.error("checkActiveSession failed:", error);
      }
    },

    _offerPlannedLesson: async () => {
      const { _autoJoinUserId: student, snapshot: plan, classState, serviceLesson } = get();
      if (!student || !plan || classState !== "idle" || serviceLesson) return;
      const asked = Date.now();
      let lessons;
      try {
        lessons = await invoke("project_class_schedule", {
          snapshot: plan,
          from: new Date(asked - DAY_MS).toISOString(),
          until: new Date(asked + OFFER_LOOK_AHEAD_MS).toISOString(),
        });
      } catch (error) {
        console.warn("Lesson calculation failed:", error);
        return;
      }
      const s = get();
      if (s._autoJoinUserId !== student || s.snapshot !== plan) return;
      const now = Date.now();
      const profiles = new Map(plan.teacher_profiles.map((p) => [p.id, p]));
      const lesson = lessons.find((l) => {
        const key = occurrenceKey(l.schedule_id, l.starts_at);
        return (
          Date.parse(l.starts_at) <= now &&
          Date.parse(l.ends_at) > now &&
          !autoJoinOn(s.classAutoJoin, l.class_id) &&
          key !== null &&
          !s.skippedScheduleKeys.has(key) &&
          decisionOn(student, key) === null &&
          profiles.has(l.profile_id)
        );
      });
      const pending = s.pendingInvite;
      if (!lesson) {
        if (pending && !pending.sessionId) set({ pendingInvite: null, pendingInviteProfile: null });
        return;
      }
      const offer = plannedOffer(lesson, plan);
      if (pending && (pending.sessionId || sameLesson(pending, offer))) return;
      set({ pendingInvite: offer, pendingInviteProfile: profileFromPlan(profiles.get(lesson.profile_id)!) });
      const key = occurrenceKeyOf(offer);
      if (key !== null && key !== s._lastNotifiedInviteKey) {
        set({ _lastNotifiedInviteKey: key });
        await announceInvitation(offer.className, false);
      }
    },

    enforceSessionProfile: async (auto) => {
      const { classSession: session, _autoJoinUserId: student } = get();
      if (!session || !student) {
        set({ classState: "idle", classSession: null });
        await get().syncLessonFromService();
        return false;
      }
      try {
        if (session.sessionId) await invoke("lesson_join", { student, sessionId: session.sessionId, auto });
        else {
          const lesson = {
            schedule_id: session.scheduleId,
            scheduled_start_at: session.scheduledStartAt,
            session_id: null,
          };
          await invoke("lesson_join_planned", { student, lesson });
        }
      } catch (error) {
        const text = errorText(error);
        uiLog(`[Lektion] Beitritt fehlgeschlagen: ${text}`);
        if (get()._autoJoinUserId !== student) return false;
        // Until the store is reset, this session is not joined on its own again.
        const refused =
          auto && text === NOT_JOINED ? { _autoRefused: new Set([...get()._autoRefused, session.sessionId]) } : {};
        set({ ...refused, classState: "idle", classSession: null });
        await get().syncLessonFromService();
        return false;
      }
      if (get()._autoJoinUserId !== student) return false;
      await get().syncLessonFromService();
      return true;
    },

    syncLessonFromService: async () => {
      const student = get()._autoJoinUserId;
      let lesson;
      try {
        lesson = await invoke("get_lesson");
      } catch (error) {
        uiLog(`[Lektion] Stand des Dienstes nicht lesbar: ${errorText(error)}`);
        return;
      }
      if (get()._autoJoinUserId === student) get().applyServiceLesson(lesson);
    },

    applyServiceLesson: (lesson) => {
      const s = get();
      const student = s._autoJoinUserId;
      // Another student's lesson is none for this one.
      const mine = lesson && student !== null && lesson.student === student ? lesson : null;
      set({ serviceLesson: mine });
      if (!mine) {
        if (s.classState !== "idle") get().cleanupSession();
        return;
      }
      const identity = identityOfLesson(mine);
      const running =
        s.classState === "active" && s.classSession && sameLesson(s.classSession, identity) ? s.classSession : null;
      const session = sessionOfServiceLesson(mine, running, s.snapshot, Date.now());
      const left = wholeSecondsUntil(mine.ends_at);
      // A lesson replaces the view of a self-started session.
      removeSessionRecord();
      set({
        classState: "active",
        classSession: session,
        classSessionProfile: mine.profile ? profileFromPlan(mine.profile) : running ? s.classSessionProfile : null,
        classTimeLeft: left,
        timeLeft: left,
        isLocked: true,
        lockType: "timer",
        ...(s.availableClassSession && sameLesson(s.availableClassSession, identity)
          ? { availableClassSession: null }
          : {}),
        ...(s.pendingInvite && sameLesson(s.pendingInvite, identity)
          ? { pendingInvite: null, pendingInviteProfile: null }
          : {}),
      });
      if (session.sessionId) void get()._joinPresence(session.sessionId);
    },

    _confirmParticipation: async (session) => {
      if (!session.participantId || session.participantState !== "invited") return;
      const { error } = await answered(() => answerInvitation(session.participantId, true));
      if (error) console.warn("Beitritt nicht gemeldet:", error);
    },

    acceptInvite: async (source = "prompt") => {
      const s = get();
      const invite = s.pendingInvite;
      const student = s._autoJoinUserId;
      if (!invite) return;
      const decision = student && invite.sessionId ? decisionOn(student, invite.sessionId) : null;
      if (invite.participantState === "active" && decision) {
        set({
          pendingInvite: null,
          pendingInviteProfile: null,
          availableClassSession: withAvailability(invite, joinAvailability(decision.kind)),
        });
        await get().joinAvailableClassSession();
        return;
      }
      const profile = s.pendingInviteProfile;
      set({
        classState: "active",
        classSession: { ...invite, participantState: "active" },
        classSessionProfile: null,
        pendingInvite: null,
        pendingInviteProfile: null,
        availableClassSession: null,
        sessionActionError: null,
      });
      const joined = await get().enforceSessionProfile(source === "auto");
      if (get()._autoJoinUserId !== student) return;
      if (!joined) {
        // The invitation comes back as it was, rules line included, so the student can try again.
        if (source === "prompt")
          set({ pendingInvite: invite, pendingInviteProfile: profile, sessionActionError: JOIN_FAILED_TEXT });
        return;
      }
      if (student) forgetDecision(student, invite);
      void get()._confirmParticipation(invite);
      track(AnalyticsEvent.ClassSessionJoined, { join_source: source });
    },

    declineInvite: async () => {
      const { pendingInvite: invite, _autoJoinUserId: student } = get();
      if (!invite || !student) return;
      const sendDecision = () =>
        void invokeLogged("lesson_decision", {
          student,
          lesson: lessonRefOf(invite),
          decision: "declined",
          endsAt: invite.endsAt,
          retract: false,
        });
      const clearInvitation = () => {
        if (get().pendingInvite === invite) set({ pendingInvite: null, pendingInviteProfile: null });
      };
      if (!invite.sessionId) {
        rememberDecision(student, invite, "declined");
        sendDecision();
        clearInvitation();
        return;
      }
      if (invite.participantState === "active") {
        const kind = decisionOn(student, invite.sessionId)?.kind ?? "declined";
        rememberDecision(student, invite, kind);
        sendDecision();
        clearInvitation();
        set({
          _dismissedRemoteSessionId: invite.sessionId,
          availableClassSession: withAvailability(invite, joinAvailability(kind)),
        });
        return;
      }
      const { error } = await answered(() => answerInvitation(invite.participantId, false));
      if (get()._autoJoinUserId !== student) return;
      if (error) {
        console.warn("Failed to decline invite:", error);
        set({ sessionActionError: DECLINE_FAILED_TEXT });
        return;
      }
      rememberDecision(student, invite, "declined");
      sendDecision();
      clearInvitation();
      set({
        availableClassSession: withAvailability({ ...invite, participantState: "ended" }, "join"),
        sessionActionError: null,
      });
    },

    joinAvailableClassSession: async () => {
      const { availableClassSession: available, sessionActionPending, _autoJoinUserId: student } = get();
      if (!available || sessionActionPending || !student) return;
      set({
        sessionActionPending: true,
        sessionActionError: null,
        classState: "active",
        classSession: { ...withoutAvailability(available), participantState: "active" },
        classSessionProfile: null,
        availableClassSession: null,
      });
      const { data, error } = await answered(() => rejoinSession(available.sessionId));
      if (get()._autoJoinUserId !== student) return;
      if (error || data?.ok !== true) {
        console.warn("Failed to join available session:", error ?? data?.error);
        const ended = data?.error === "session_ended";
        if (!ended) rememberDecision(student, available, available.availability === "rejoin" ? "left" : "declined");
        set({
          classState: "idle",
          classSession: null,
          classSessionProfile: null,
          availableClassSession: ended ? null : available,
          sessionActionPending: false,
          sessionActionError: ended ? SESSION_ENDED_TEXT : JOIN_FAILED_TEXT,
        });
        if (ended) void get().checkActiveSession();
        return;
      }
      forgetDecision(student, available);
      set({ sessionActionPending: false });
      if (await get().enforceSessionProfile(false)) {
        track(AnalyticsEvent.ClassSessionJoined, { join_source: available.availability });
      }
    },

    clearSessionActionError: () => set({ sessionActionError: null }),

    leaveSession: async () => {
      const s = get();
      const running = s.classState === "active" ? s.classSession : null;
      const student = s._autoJoinUserId;
      set({ sessionActionPending: true });
      try {
        await invoke("lesson_leave");
      } catch (error) {
        uiLog(`[Lektion] Verlassen fehlgeschlagen: ${errorText(error)}`);
        // The lesson goes on; the student sees why nothing happened and may try again.
        set({ sessionActionPending: false, sessionActionError: LEAVE_FAILED_TEXT });
        return;
      }
      set({ sessionActionPending: false });
      if (get()._autoJoinUserId !== student) return;
      if (running) {
        if (student) rememberDecision(student, running, "left");
        track(AnalyticsEvent.ClassSessionLeft);
      }
      await get().syncLessonFromService();
      if (running?.sessionId && get()._autoJoinUserId === student) {
        set({ availableClassSession: withAvailability(running, "rejoin"), sessionActionError: null });
      }
    },

    cleanupSession: () => {
      const s = get();
      uiLog(
        `[cleanupSession] called ${JSON.stringify({ classState: s.classState, sessionId: s.classSession?.sessionId ?? null })}`,
      );
      set({
        ...leavePresence(s),
        classSession: null,
        classSessionProfile: null,
        classState: "idle",
        classTimeLeft: 0,
        isLocked: false,
        timeLeft: 0,
      });
      get().returnToDashboard();
    },
  };
};
