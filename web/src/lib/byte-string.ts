// Text with one character per byte (code 0–255), so that offsets in the text are offsets in the bytes and the
// bytes come back unchanged. Built here rather than with a "latin1" TextDecoder, which engines map to
// Windows-1252 in some calls and not in others.

// Characters are built from at most this many bytes at once, to stay clear of argument-count limits.
const CHARS_PER_STEP = 8_192;

export function byteString(bytes: Uint8Array): string {
  let text = "";
  for (let start = 0; start < bytes.length; start += CHARS_PER_STEP) text += String.fromCharCode(...bytes.subarray(start, start + CHARS_PER_STEP));
  return text;
}

/** The bytes of a `byteString` (or of `atob`'s output). */
export function byteStringBytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index += 1) bytes[index] = text.charCodeAt(index);
  return bytes;
}
