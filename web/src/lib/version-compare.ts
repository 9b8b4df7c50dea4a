const VERSION = /^(\d{1,9})\.(\d{1,9})\.(\d{1,9})(?:[-+].*)?$/s;

/** The first three numbers of a version text, a suffix after "-" or "+" ignored; null for any other form. */
function versionNumbers(text: string): [number, number, number] | null {
  const match = VERSION.exec(text);
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : null;
}

/** True only when both texts are versions and `candidate` is the newer. */
export function isNewerVersion(candidate: string, current: string): boolean {
  const next = versionNumbers(candidate);
  const now = versionNumbers(current);
  if (!next || !now) return false;
  for (let index = 0; index < 3; index += 1) {
    if (next[index] !== now[index]) return next[index] > now[index];
  }
  return false;
}
