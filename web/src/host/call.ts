import { rememberOnce } from "../lib/remember";
import { toAppError } from "./app-error";
import type { CallOptions, HostChannel } from "./transport";

const loadTransport = rememberOnce(() => import("./transport"));

/** Calls a host command; every failure comes back as an `AppError`. */
export async function callHost(
  command: string,
  payload?: Record<string, unknown> | Uint8Array,
  options?: CallOptions,
): Promise<unknown> {
  try {
    const transport = await loadTransport();
    return await transport.invoke(command, payload, options);
  } catch (failure) {
    throw toAppError(failure);
  }
}

/** A channel whose messages reach `onMessage`; a handler that throws cannot disturb the command. */
async function openChannel(onMessage: (message: unknown) => void): Promise<HostChannel> {
  try {
    const transport = await loadTransport();
    return transport.channel((message) => {
      try {
        onMessage(message);
      } catch {
        // The command's own result still arrives.
      }
    });
  } catch (failure) {
    throw toAppError(failure);
  }
}

/**
 * Calls a command that reports progress on a channel passed under `key`; the channel is closed once the call
 * has settled, since the host delivers every message before its reply.
 */
export async function callWithProgress(
  command: string,
  args: Record<string, unknown>,
  key: string,
  onMessage: (message: unknown) => void,
): Promise<unknown> {
  const channel = await openChannel(onMessage);
  try {
    return await callHost(command, { ...args, [key]: channel });
  } finally {
    channel.close();
  }
}

/**
 * Starts listening on a channel passed under `key`; `read` checks the answer. The channel stays open until
 * `close` is called, and is closed at once when the call or its answer fails.
 */
export async function callWithListener<T>(
  command: string,
  args: Record<string, unknown>,
  key: string,
  onMessage: (message: unknown) => void,
  read: (answer: unknown) => T,
): Promise<{ value: T; close: () => void }> {
  const channel = await openChannel(onMessage);
  try {
    const value = read(await callHost(command, { ...args, [key]: channel }));
    return { value, close: () => channel.close() };
  } catch (failure) {
    channel.close();
    throw failure;
  }
}
