import { useCallback, useEffect, useState } from "react";

export interface Loaded<T> {
  value: T | null;
  error: string | null;
  reload(): void;
}

/** Loads `read` when the screen opens and again on `reload`; a later load replaces an earlier one's answer. */
export function useLoad<T>(read: () => Promise<T>): Loaded<T> {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  const readNow = useCallback(read, [read]);
  useEffect(() => {
    let current = true;
    readNow().then(
      (next) => current && (setValue(next), setError(null)),
      (failure: unknown) => current && setError(failure instanceof Error ? failure.message : String(failure)),
    );
    return () => {
      current = false;
    };
  }, [readNow, round]);
  const reload = useCallback(() => setRound((n) => n + 1), []);
  return { value, error, reload };
}
