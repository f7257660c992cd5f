import type { StoreApi } from "zustand";
import type { AppState } from "./appStore";

export type SetState = StoreApi<AppState>["setState"];
export type GetState = StoreApi<AppState>["getState"];

/** Builds one slice's actions of the application store. */
export type SliceCreator<Actions> = (set: SetState, get: GetState) => Actions;

/**
 * Ends what one slice keeps running for the account (timers, channels, requests in flight) and returns the slice's
 * members for the next account: start values, except the members that outlive an account.
 */
export type SliceReset<State> = (state: State) => State;
