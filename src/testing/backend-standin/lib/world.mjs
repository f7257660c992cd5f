// One world per stand-in process: accounts, tables, devices, the clock, the record and the scripts.
import { Accounts } from "./accounts.mjs";
import { Clock } from "./clock.mjs";
import { Devices } from "./devices.mjs";
import { Recorder } from "./recorder.mjs";
import { Scripts } from "./scripts.mjs";
import { Tables } from "./tables.mjs";

export class World {
  /**
   * @param {{publishableKey: string, accessTokenSeconds: number, onRequest?: (entry: object) => void}} options
   */
  constructor({ publishableKey, accessTokenSeconds, onRequest }) {
    this.publishableKey = publishableKey;
    this.clock = new Clock();
    this.accounts = new Accounts(this.clock, accessTokenSeconds);
    this.tables = new Tables(this.clock);
    this.devices = new Devices(this.clock);
    this.recorder = new Recorder(onRequest);
    this.scripts = new Scripts();
  }

  /** A new account with its `users` row, as the backend's sign-up makes it. */
  createStudent({ firstName = null, lastName = null, ...account }) {
    const created = this.accounts.create(account);
    this.tables.insert("users", { id: created.id, first_name: firstName, last_name: lastName });
    return created;
  }

  /** Removes the account and every row and device of it. */
  deleteStudent(id) {
    const mine = (column) => (row) => row[column] === id;
    this.tables.remove("session_participants", mine("student_id"));
    this.tables.remove("class_memberships", mine("student_id"));
    this.tables.remove("profiles", mine("user_id"));
    this.tables.remove("users", mine("id"));
    this.devices.removeStudent(id);
    this.accounts.remove(id);
  }
}
