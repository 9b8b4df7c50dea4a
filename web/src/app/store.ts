export type Equality<T> = (a: T, b: T) => boolean;

export interface Store<S> {
  get(): S;
  /** Merges the fields into the state and notifies every subscriber. */
  set(change: Partial<S>): void;
  subscribe(listener: () => void): () => void;
  /** Calls `onChange` whenever the selected value changes by `isEqual` (the same value, by default). */
  watch<T>(select: (state: S) => T, onChange: (value: T) => void, isEqual?: Equality<T>): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  return {
    get: () => state,
    set(change) {
      state = { ...state, ...change };
      for (const listener of [...listeners]) listener();
    },
    subscribe,
    watch(select, onChange, isEqual = Object.is) {
      let last = select(state);
      return subscribe(() => {
        const next = select(state);
        if (isEqual(last, next)) return;
        last = next;
        onChange(next);
      });
    },
  };
}
