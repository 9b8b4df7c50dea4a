import { AppError } from "./app-error";

// Small checks on what the host answers; an answer of the wrong shape is an internal failure.

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function malformed(): AppError {
  return new AppError("INTERNAL");
}

export function asString(value: unknown): string {
  if (typeof value !== "string") throw malformed();
  return value;
}

export function asNumber(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) throw malformed();
  return value;
}

export function asArray(value: unknown): unknown[] {
  if (!Array.isArray(value)) throw malformed();
  return value;
}

/** An object whose listed keys all hold text; other keys are dropped. */
export function asTextRecord<K extends string>(value: unknown, keys: readonly K[]): Record<K, string> {
  if (!isObject(value)) throw malformed();
  const record = {} as Record<K, string>;
  for (const key of keys) record[key] = asString(value[key]);
  return record;
}

export function asObject(value: unknown): JsonObject {
  if (!isObject(value)) throw malformed();
  return value;
}

export function orNull<T>(read: (value: unknown) => T): (value: unknown) => T | null {
  return (value) => (value === null ? null : read(value));
}
