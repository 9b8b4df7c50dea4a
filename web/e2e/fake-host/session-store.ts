import { HostFailure, utf8Length } from "./failure";

const MAX_KEY_BYTES = 256;
const MAX_VALUE_BYTES = 262_144;
const MAX_TOTAL_BYTES = 1_048_576;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

/** The session store with the host's limits; it lives as long as the fake host, as the store file does. */
export class FakeSessionStore {
  private readonly entries = new Map<string, string>();

  get(key: string): string | null {
    return this.entries.get(key) ?? null;
  }

  set(key: string, value: string): void {
    const keyBytes = utf8Length(key);
    if (keyBytes < 1 || keyBytes > MAX_KEY_BYTES || CONTROL.test(key) || utf8Length(value) > MAX_VALUE_BYTES) {
      throw new HostFailure("NOT_ALLOWED");
    }
    let total = keyBytes + utf8Length(value);
    for (const [other, otherValue] of this.entries) {
      if (other !== key) total += utf8Length(other) + utf8Length(otherValue);
    }
    if (total > MAX_TOTAL_BYTES) throw new HostFailure("NOT_ALLOWED");
    this.entries.set(key, value);
  }

  remove(key: string): void {
    this.entries.delete(key);
  }

  clear(): void {
    this.entries.clear();
  }
}
