export type Waited<T> = { answered: true; value: T } | { answered: false };

/** Waits for `work` at most `ms`; a failure or an answer after that counts as no answer. */
export function waitAtMost<T>(work: Promise<T>, ms: number): Promise<Waited<T>> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ answered: false }), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve({ answered: true, value });
      },
      () => {
        clearTimeout(timer);
        resolve({ answered: false });
      },
    );
  });
}
