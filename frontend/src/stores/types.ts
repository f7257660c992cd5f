import type { StoreApi } from "zustand";
import type { AppState } from "./appStore";

export type SetState = StoreApi<AppState>["setState"];
export type GetState = StoreApi<AppState>["getState"];

/** Builds one Part's actions of the application store. */
export type SliceCreator<Actions> = (set: SetState, get: GetState) => Actions;
