// Devices that the service enrolled for an account, with the logbook lines and heartbeats they sent.

export class Devices {
  #byToken = new Map();

  /** @param {import("./clock.mjs").Clock} clock */
  constructor(clock) {
    this.clock = clock;
  }

  get(token) {
    return typeof token === "string" ? this.#byToken.get(token) : undefined;
  }

  /**
   * Enrols TOKEN for STUDENT. A token that another account holds is refused; with REPLACES the
   * account's other devices of the same label go.
   * @returns {{device: object} | {error: "device_token_taken"}}
   */
  enroll({ token, student, label, platform, replaces }) {
    const held = this.#byToken.get(token);
    if (held && held.student_id !== student) return { error: "device_token_taken" };
    if (replaces) {
      for (const [other, device] of this.#byToken) {
        if (other !== token && device.student_id === student && device.label === label) this.#byToken.delete(other);
      }
    }
    const device = held ?? {
      token,
      student_id: student,
      enrolled_at: this.clock.iso(),
      lines: [],
      acked_seq: 0,
      heartbeats: [],
    };
    Object.assign(device, { label, platform, replaces: Boolean(replaces) });
    this.#byToken.set(token, device);
    return { device };
  }

  /** Keeps logbook lines (their texts as sent) and gives the sequence number acknowledged now. */
  addLines(device, entries, stream) {
    for (const text of entries) {
      device.lines.push({ stream, text, received_at: this.clock.iso() });
      const seq = JSON.parse(text).seq;
      if (seq > device.acked_seq) device.acked_seq = seq;
    }
    return device.acked_seq;
  }

  addHeartbeat(device, body) {
    device.heartbeats.push({ received_at: this.clock.iso(), ...body });
  }

  removeStudent(student) {
    for (const [token, device] of this.#byToken) if (device.student_id === student) this.#byToken.delete(token);
  }

  list() {
    return [...this.#byToken.values()].map((d) => structuredClone(d));
  }
}
