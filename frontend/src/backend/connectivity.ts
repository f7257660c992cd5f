// Online state of the page, driven by the outcome of every backend request and by probes while offline.

export const RETRY_DELAYS_MS = [5_000, 15_000, 30_000, 60_000] as const;
export const PROBE_TIMEOUT_MS = 3_000;
/** What a backend request that ran out of time rejects with; callers read it as no answer. */
export class RequestTimeoutError extends Error {
  constructor(limitMs: number) {
    super(`No answer from the backend within ${limitMs} ms`);
    this.name = "TimeoutError";
  }
}

export type OnlineListener = (online: boolean) => void;

export interface ConnectivityOptions {
  healthUrl: string;
  apiKey: string;
  initialOnline: boolean;
  fetch?: typeof fetch;
  retryDelaysMs?: readonly number[];
  probeTimeoutMs?: number;
  // A backend that accepts the connection and never answers (a stalled proxy, a captive portal) must not hold a
  // spinner for good: a request without an answer by then fails as an unreachable backend does.
  requestTimeoutMs: number;
}

function isAbort(error: unknown): boolean {
  return error instanceof Error
    ? error.name === "AbortError"
    : typeof DOMException !== "undefined" && error instanceof DOMException && error.name === "AbortError";
}

export class ConnectivityMonitor {
  private online: boolean;
  private readonly listeners = new Set<OnlineListener>();
  private probe: AbortController | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retryCount = 0;
  private successCount = 0;
  private readonly retryDelays: readonly number[];
  private readonly probeTimeout: number;
  private readonly requestTimeout: number;

  constructor(private readonly options: ConnectivityOptions) {
    this.online = options.initialOnline;
    this.retryDelays = options.retryDelaysMs ?? RETRY_DELAYS_MS;
    this.probeTimeout = options.probeTimeoutMs ?? PROBE_TIMEOUT_MS;
    this.requestTimeout = options.requestTimeoutMs;
  }

  isOnline(): boolean {
    return this.online;
  }

  /** Adds a listener; the first one starts the monitor, removing the last one stops it. */
  subscribe(listener: OnlineListener): () => void {
    const wasIdle = this.listeners.size === 0;
    this.listeners.add(listener);
    if (wasIdle) this.start();
    return () => {
      if (!this.listeners.delete(listener)) return;
      if (this.listeners.size === 0) this.stop();
    };
  }

  /**
   * Performs a backend request: any response means online, a failure other than the caller's abort offline. A
   * request still without its whole answer after the time limit is aborted and fails with `RequestTimeoutError`.
   */
  readonly fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const doFetch = this.options.fetch ?? globalThis.fetch;
    const limit = this.requestTimeout;
    const controller = new AbortController();
    const callerSignal = init?.signal;
    const passOnAbort = () => controller.abort(callerSignal?.reason);
    if (callerSignal?.aborted) passOnAbort();
    else callerSignal?.addEventListener("abort", passOnAbort, { once: true });
    let timedOut = false;
    // Left running after the headers: the limit covers the body too, and an abort after it is read does nothing.
    const timer = setTimeout(() => {
      timedOut = !controller.signal.aborted;
      controller.abort();
      callerSignal?.removeEventListener("abort", passOnAbort);
    }, limit);
    try {
      const response = await doFetch(input, { ...init, signal: controller.signal });
      this.markSuccess();
      return response;
    } catch (error) {
      clearTimeout(timer);
      callerSignal?.removeEventListener("abort", passOnAbort);
      if (timedOut) {
        this.markFailure();
        throw new RequestTimeoutError(limit);
      }
      if (!isAbort(error)) this.markFailure();
      throw error;
    }
  };

  markSuccess(): void {
    this.successCount += 1;
    this.cancelRetry();
    this.retryCount = 0;
    this.setOnline(true);
  }

  markFailure(): void {
    this.setOnline(false);
    this.scheduleRetry();
  }

  /** Sends one probe to the health address unless one is in flight. */
  startProbe(): void {
    if (this.probe) return;
    const successAtStart = this.successCount;
    const controller = new AbortController();
    this.probe = controller;
    const abortTimer = setTimeout(() => controller.abort(), this.probeTimeout);
    const doFetch = this.options.fetch ?? globalThis.fetch;
    const finish = () => {
      clearTimeout(abortTimer);
      if (this.probe === controller) this.probe = null;
    };
    let request: Promise<Response>;
    try {
      request = doFetch(this.options.healthUrl, {
        method: "GET",
        headers: { apikey: this.options.apiKey },
        cache: "no-store",
        credentials: "omit",
        signal: controller.signal,
      });
    } catch (error) {
      request = Promise.reject(error);
    }
    request.then(
      () => {
        if (this.probe === controller) this.markSuccess();
        finish();
      },
      () => {
        if (this.probe === controller && this.successCount === successAtStart) this.markFailure();
        finish();
      },
    );
  }

  private setOnline(value: boolean): void {
    if (this.online === value) return;
    this.online = value;
    for (const listener of [...this.listeners]) listener(value);
  }

  private scheduleRetry(): void {
    if (this.retryTimer !== null || this.online || this.listeners.size === 0) return;
    const delays = this.retryDelays;
    const delay = delays[Math.min(this.retryCount, delays.length - 1)];
    this.retryCount += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (document.visibilityState === "visible") this.startProbe();
    }, delay);
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private cancelProbe(): void {
    const probe = this.probe;
    this.probe = null;
    probe?.abort();
  }

  private readonly onNetworkSignal = () => {
    this.cancelProbe();
    if (!navigator.onLine) this.markFailure();
    this.startProbe();
  };

  private readonly onFocusOrVisibility = () => {
    if (document.visibilityState === "visible") this.startProbe();
  };

  private start(): void {
    window.addEventListener("online", this.onNetworkSignal);
    window.addEventListener("offline", this.onNetworkSignal);
    window.addEventListener("focus", this.onFocusOrVisibility);
    document.addEventListener("visibilitychange", this.onFocusOrVisibility);
    this.onNetworkSignal();
  }

  private stop(): void {
    this.cancelRetry();
    this.retryCount = 0;
    this.cancelProbe();
    window.removeEventListener("online", this.onNetworkSignal);
    window.removeEventListener("offline", this.onNetworkSignal);
    window.removeEventListener("focus", this.onFocusOrVisibility);
    document.removeEventListener("visibilitychange", this.onFocusOrVisibility);
  }
}
