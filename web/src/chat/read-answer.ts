import { parseChatEvent, type ChatEvent } from "./chat-events";
import { EventStreamParser } from "./event-stream";

export interface StreamOutcome {
  /** Whether the "end" event came. */
  ended: boolean;
  /** Events skipped because their name or data was not the answer's, an unfinished last one included. */
  invalid: number;
}

/** Stops reading once "end" has been dispatched. */
class EndReached extends Error {}

/**
 * Reads the answer's event stream, calling `onEvent` once per valid event. A failure while reading is the
 * reader's own; the caller decides whether it was a time-out, its own abort or a dropped connection.
 */
export async function readAnswer(
  body: ReadableStream<Uint8Array>,
  onEvent: (event: ChatEvent) => void,
): Promise<StreamOutcome> {
  const outcome: StreamOutcome = { ended: false, invalid: 0 };
  const parser = new EventStreamParser(({ name, data }) => {
    const event = parseChatEvent(name, data);
    if (event === null) {
      outcome.invalid += 1;
      return;
    }
    onEvent(event);
    if (event.name === "end") {
      outcome.ended = true;
      throw new EndReached();
    }
  });
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.push(decoder.decode(value, { stream: true }));
    }
    parser.push(decoder.decode());
    if (parser.finish()) outcome.invalid += 1;
    return outcome;
  } catch (failure) {
    if (failure instanceof EndReached) return outcome;
    throw failure;
  } finally {
    // Closes the connection once reading stops, whatever stopped it.
    await reader.cancel().catch(() => undefined);
  }
}
