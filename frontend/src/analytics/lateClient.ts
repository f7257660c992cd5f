// A vendor's client that is loaded after the first screen, so its code does not weigh on the start: what the page
// asks of it before it arrives waits, in order, and runs once it is there.

// Enough for everything a start does before the client arrives; a client that never comes holds no more.
export const WAITING_LIMIT = 200;

export class LateClient<C> {
  private client: C | null = null;
  private waiting: ((client: C) => void)[] | null = [];
  private loading: Promise<void> | null = null;

  constructor(private readonly name: string) {}

  /** Runs USE with the client now, or once it has arrived; nothing when it failed to load. Never throws. */
  use(use: (client: C) => void): void {
    if (this.client) this.run(use, this.client);
    else if (this.waiting && this.waiting.length < WAITING_LIMIT) this.waiting.push(use);
  }

  /** Loads the client with LOAD (the import and the client's set-up), once, then runs what waited for it. */
  load(load: () => Promise<C>): Promise<void> {
    this.loading ??= this.arrive(load);
    return this.loading;
  }

  private async arrive(load: () => Promise<C>): Promise<void> {
    try {
      const client = await load();
      const waiting = this.waiting ?? [];
      this.client = client;
      this.waiting = null;
      for (const use of waiting) this.run(use, client);
    } catch (error) {
      console.warn(`${this.name}: the client did not load:`, error);
      this.waiting = null;
    }
  }

  private run(use: (client: C) => void, client: C): void {
    try {
      use(client);
    } catch (error) {
      console.warn(`${this.name} failed:`, error);
    }
  }
}
