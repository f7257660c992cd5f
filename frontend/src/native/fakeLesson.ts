// The service's current lesson as the fake native layer models it. A join of a live session asks the backend's
// get_device_session for the device the plan model enrolled, as the service does; a planned lesson is taken from
// the plan the service keeps. A refresh asks the backend again for the live session the lesson follows and ends
// the lesson when the teacher ended it. Every change is told to the page as "lesson-changed", and while a lesson
// runs the service refuses self-started sessions. The state lives in session storage, so a reload finds the lesson
// again.
import { projectSchedule } from "./fakeCalendar";
import { callBackend, type FakeLessonRef, type FakePlanModel } from "./fakePlanModel";
import { LESSON_REFUSAL } from "./fakeSession";
import { StoredModel } from "./storedModel";

export interface FakeLessonSetup {
  /** The service refuses every join with "not_joined" (a test may switch this later). */
  refuseJoins?: boolean;
}

interface FakeLessonState {
  student: string;
  lesson: FakeLessonRef;
  class_id: string | null;
  starts_at: string | null;
  ends_at: string;
  auto: boolean;
  profile: unknown;
}

interface LessonModelState {
  lesson: FakeLessonState | null;
  refuseJoins: boolean;
}

const STORAGE_KEY = "vantoro-fake-lesson";
export const NOT_JOINED = "not_joined";
const LESSON_COMMANDS = ["lesson_join", "lesson_join_planned", "lesson_leave", "get_lesson", "refresh_lesson"];
const REFUSED_DURING_LESSON = ["start_allowlist_mode", "start_blocklist_mode", "start_website_blocking", "end_session"];

interface SessionReply {
  ok?: boolean;
  ends_at?: string;
  schedule_id?: string | null;
  scheduled_start_at?: string | null;
  session_id?: string | null;
  class_id?: string | null;
  started_at?: string | null;
  profile?: unknown;
}

async function deviceSession(token: string, sessionId: string): Promise<SessionReply | null> {
  try {
    const reply = await callBackend("get_device_session", { p_device_token: token, p_session_id: sessionId });
    return (await reply.json()) as SessionReply;
  } catch {
    return null;
  }
}

export class FakeLesson extends StoredModel<LessonModelState> {
  constructor(
    private readonly plans: FakePlanModel,
    private readonly tell: (lesson: FakeLessonState | null) => void,
  ) {
    super(STORAGE_KEY, "lesson model");
  }

  enable(setup: FakeLessonSetup = {}): void {
    this.load(() => ({ lesson: null, refuseJoins: setup.refuseJoins ?? false }));
  }

  /** The lesson the service runs now, or null (one whose end passed is over). */
  get current(): FakeLessonState | null {
    const lesson = this.state?.lesson ?? null;
    return lesson && Date.parse(lesson.ends_at) > Date.now() ? lesson : null;
  }

  handles(command: string): boolean {
    if (!this.enabled) return false;
    return LESSON_COMMANDS.includes(command) || (REFUSED_DURING_LESSON.includes(command) && this.current !== null);
  }

  refuseJoins(refuse: boolean): void {
    this.require().refuseJoins = refuse;
    this.save();
  }

  /** The lesson ends (the teacher ended it, or its time ran out). */
  end(): void {
    this.change(null);
  }

  async answer(command: string, args: Record<string, unknown>): Promise<unknown> {
    if (REFUSED_DURING_LESSON.includes(command)) throw LESSON_REFUSAL;
    switch (command) {
      case "get_lesson":
        return this.current;
      case "lesson_leave":
        this.change(null);
        return undefined;
      case "refresh_lesson":
        return this.refresh();
      case "lesson_join":
        return this.joinLive(String(args.student), String(args.sessionId), args.auto === true);
      default:
        return this.joinPlanned(String(args.student), args.lesson as FakeLessonRef);
    }
  }

  private async joinLive(student: string, sessionId: string, auto: boolean) {
    const token = this.plans.deviceToken(student);
    if (!token) throw "Konto nicht angemeldet";
    if (this.require().refuseJoins) throw NOT_JOINED;
    const reply = await deviceSession(token, sessionId);
    if (!reply?.ok || !reply.ends_at) throw NOT_JOINED;
    const lesson: FakeLessonState = {
      student,
      lesson: {
        schedule_id: reply.schedule_id ?? null,
        scheduled_start_at: reply.scheduled_start_at ?? null,
        session_id: reply.session_id ?? sessionId,
      },
      class_id: reply.class_id ?? null,
      starts_at: reply.started_at ?? null,
      ends_at: reply.ends_at,
      auto,
      profile: reply.profile ?? null,
    };
    this.change(lesson);
    return { profile: lesson.profile };
  }

  private async refresh(): Promise<void> {
    const lesson = this.current;
    const sessionId = lesson?.lesson.session_id;
    const token = lesson ? this.plans.deviceToken(lesson.student) : null;
    if (!lesson || !sessionId || !token) return;
    const reply = await deviceSession(token, sessionId);
    // An unreachable backend leaves the lesson running, as the service does.
    if (reply && !reply.ok && this.current === lesson) this.change(null);
  }

  private joinPlanned(student: string, ref: FakeLessonRef) {
    if (this.require().refuseJoins) throw NOT_JOINED;
    const plan = this.plans.storedPlan(student) as {
      schedules?: { id: string; class_id: string; profile_id: string }[];
      teacher_profiles?: { id: string }[];
    } | null;
    const start = Date.parse(String(ref?.scheduled_start_at));
    const rule = plan?.schedules?.find((r) => r.id === ref?.schedule_id);
    if (!plan || !rule || Number.isNaN(start)) throw "Lektion ungültig";
    const [occurrence] = projectSchedule(plan, new Date(start).toISOString(), new Date(start + 1).toISOString()).filter(
      (l) => l.schedule_id === rule.id,
    );
    if (!occurrence || Date.parse(occurrence.ends_at) <= Date.now()) throw "Lektion ungültig";
    const lesson: FakeLessonState = {
      student,
      lesson: { schedule_id: rule.id, scheduled_start_at: new Date(start).toISOString(), session_id: null },
      class_id: rule.class_id,
      starts_at: occurrence.starts_at,
      ends_at: occurrence.ends_at,
      auto: false,
      profile: plan.teacher_profiles?.find((p) => p.id === rule.profile_id) ?? null,
    };
    this.change(lesson);
    return { profile: lesson.profile };
  }

  /** The enforcer notices the change on its next poll, after the command's reply. */
  private change(lesson: FakeLessonState | null): void {
    this.require().lesson = lesson;
    this.save();
    setTimeout(() => this.tell(lesson), 0);
  }
}
