// Types for the front end's tests, which start the stand-in from TypeScript.
import type { ChildProcess } from "node:child_process";

export type Json = any;

export interface StandIn {
  url: string;
  controlUrl: string;
  publishableKey: string;
  control: Control;
  /** The stand-in's process, for tests that stop it (SIGSTOP) to play a backend that never answers. */
  child: ChildProcess;
  stop(): Promise<{ code: number | null; signal: string | null }>;
}

export function startBackendStandIn(options?: { args?: string[]; onLine?: (line: string) => void }): Promise<StandIn>;

export class Control {
  constructor(controlUrl: string);
  call(method: string, path: string, body?: Json, query?: Record<string, unknown>): Promise<Json>;
  get(path: string, query?: Record<string, unknown>): Promise<Json>;
  post(path: string, body?: Json): Promise<Json>;
  seed(world: Json): Promise<Json>;
  teacher(action: string, body: Json): Promise<Json>;
  session(studentId: string, accessTokenSeconds?: number): Promise<Json>;
  requests(filter?: Record<string, unknown>): Promise<Json[]>;
  realtime(since?: number): Promise<Json>;
  presence(topic: string): Promise<Json>;
  rows(table: string): Promise<Json[]>;
  dropRealtime(): Promise<{ dropped: number }>;
}
