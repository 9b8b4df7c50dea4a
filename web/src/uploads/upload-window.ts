const MIB = 1_048_576;
const BASE_S = 300;
const PER_MIB_S = 6;
const MAX_S = 6_600;
const MARGIN_S = 60;

/** How long an upload may take from preparing: 300 s plus 6 s per MiB, at most 6,600 s, less 60 s. */
export function uploadWindowMs(sizeBytes: number): number {
  return (Math.min(BASE_S + (PER_MIB_S * sizeBytes) / MIB, MAX_S) - MARGIN_S) * 1000;
}
