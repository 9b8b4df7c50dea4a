/** A rejected command: the value is what the page's transport rejects with (a code, or the shell's text). */
export class HostFailure {
  constructor(readonly value: string) {}
}

export type Args = Record<string, unknown>;

/** Reads a text argument as the shell does: a missing or mistyped one never reaches the command. */
export function textArg(args: Args, key: string, command: string): string {
  const value = args[key];
  if (typeof value !== "string") throw new HostFailure(`invalid args \`${key}\` for command \`${command}\``);
  return value;
}

export const utf8Length = (text: string) => Buffer.byteLength(text, "utf8");
