import type { AppState, AppStore } from "./app-state";

/** The right of one flow to change the screen; it lapses as soon as a later flow takes the screen. */
export interface ScreenTicket {
  isCurrent(): boolean;
  /** Changes the state only while this ticket is current; a late result is dropped. */
  set(change: Partial<AppState>): void;
}

export interface ScreenGenerations {
  /** Starts a new generation: every earlier ticket lapses. */
  begin(): ScreenTicket;
}

export function createScreenGenerations(store: AppStore): ScreenGenerations {
  let current = 0;
  return {
    begin() {
      const mine = ++current;
      const isCurrent = () => mine === current;
      return {
        isCurrent,
        set(change) {
          if (isCurrent()) store.set(change);
        },
      };
    },
  };
}
