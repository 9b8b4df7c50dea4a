// Text files as people save them: UTF-16 with its byte-order mark, UTF-8, or the old Windows code page.
export function decodeText(bytes: Uint8Array): string {
  let text: string;
  if (bytes[0] === 0xff && bytes[1] === 0xfe) text = new TextDecoder("utf-16le").decode(bytes);
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) text = new TextDecoder("utf-16be").decode(bytes);
  else {
    try {
      text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
    } catch {
      text = new TextDecoder("windows-1252").decode(bytes);
    }
  }
  return text.startsWith("\uFEFF") ? text.slice(1) : text;
}

/** A file's first part without the character its end cut through: whole UTF-16 units, or whole UTF-8 sequences. */
export function wholeCharacterPrefix(bytes: Uint8Array): Uint8Array {
  const utf16 = (bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff);
  if (utf16) {
    let end = bytes.length - (bytes.length % 2);
    // A high surrogate at the end waits for its low half.
    const highByte = bytes[0] === 0xff ? bytes[end - 1] : bytes[end - 2];
    if (end >= 4 && highByte !== undefined && highByte >= 0xd8 && highByte <= 0xdb) end -= 2;
    return bytes.subarray(0, end);
  }
  let lead = bytes.length;
  // Step back over continuation bytes to the lead byte of the last sequence.
  while (lead > 0 && bytes.length - lead < 3 && (bytes[lead - 1]! & 0xc0) === 0x80) lead -= 1;
  if (lead === 0) return bytes;
  const first = bytes[lead - 1]!;
  const length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  return lead - 1 + length <= bytes.length ? bytes : bytes.subarray(0, lead - 1);
}
