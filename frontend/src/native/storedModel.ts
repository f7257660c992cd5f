// A fake model of native state that lives in session storage, so that a page reload finds it again, as the desktop
// app and the service find theirs after a restart.

function sessionStore(): Storage | null {
  return typeof sessionStorage === "undefined" ? null : sessionStorage;
}

export abstract class StoredModel<State> {
  protected state: State | null = null;

  /** `name` says which model a call found switched off. */
  protected constructor(
    private readonly storageKey: string,
    private readonly name: string,
  ) {}

  get enabled(): boolean {
    return this.state !== null;
  }

  disable(): void {
    this.state = null;
    sessionStore()?.removeItem(this.storageKey);
  }

  /** Switches the model on: with the state of an earlier load of this page, else with a fresh one. */
  protected load(fresh: () => State): void {
    const kept = sessionStore()?.getItem(this.storageKey);
    this.state = kept ? (JSON.parse(kept) as State) : fresh();
    this.save();
  }

  protected require(): State {
    if (!this.state) throw new Error(`The fake ${this.name} is switched off.`);
    return this.state;
  }

  protected save(): void {
    if (this.state) sessionStore()?.setItem(this.storageKey, JSON.stringify(this.state));
  }
}
