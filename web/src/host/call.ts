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
export async function openChannel(onMessage: (message: unknown) => void): Promise<HostChannel> {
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
