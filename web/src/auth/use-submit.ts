import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { errorMessage } from "../host/app-error";

/** A form's submit: one run at a time, busy while it runs, and the failure's message to show. */
export function useSubmit(run: () => Promise<void>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  // A run that ends after its screen left (a sign-in that moved on) sets nothing.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const onSubmit = useCallback(
    (event: FormEvent) => {
      event.preventDefault();
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setError(null);
      run()
        .catch((failure: unknown) => {
          if (mounted.current) setError(errorMessage(failure));
        })
        .finally(() => {
          running.current = false;
          if (mounted.current) setBusy(false);
        });
    },
    [run],
  );
  return { busy, error, onSubmit };
}
