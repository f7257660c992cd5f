// The stand-in's one clock: real time plus an offset that a test sets, so that a page whose clock a test
// moves and the backend agree on token expiry, session ends and every "server_time".

export class Clock {
  offsetMs = 0;

  /** Milliseconds since 1970 on the stand-in's clock. */
  now() {
    return Date.now() + this.offsetMs;
  }

  /** The current time as RFC 3339 text in UTC with milliseconds. */
  iso(at = this.now()) {
    return new Date(at).toISOString();
  }

  /** Whole seconds since 1970. */
  seconds() {
    return Math.floor(this.now() / 1000);
  }
}
