/** Starts `load` on first use and hands every later caller the same promise. */
export function rememberOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | undefined;
  return () => (pending ??= load());
}
