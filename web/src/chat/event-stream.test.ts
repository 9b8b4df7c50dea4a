import { describe, expect, it, vi } from "vitest";
import type { ChatEvent } from "./chat-events";
import { EventStreamParser, MAX_EVENT_CHARS, type RawEvent } from "./event-stream";
import { readAnswer } from "./read-answer";

const END = {
  promptId: "p1", status: "ok", inputTokens: 3, outputTokens: 4, cachedTokens: 0, tokensLeftToday: 90,
  answerSha256: "a".repeat(64), model: "m",
};

function streamOf(pieces: Uint8Array[], failAtEnd?: Error) {
  let index = 0;
  const cancel = vi.fn();
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (index < pieces.length) controller.enqueue(pieces[index++]);
      else if (failAtEnd) controller.error(failAtEnd);
      else controller.close();
    },
    cancel,
  });
  return { body, cancel };
}

async function read(pieces: Uint8Array[]) {
  const events: ChatEvent[] = [];
  const outcome = await readAnswer(streamOf(pieces).body, (event) => events.push(event));
  return { events, outcome };
}

function parse(text: string): RawEvent[] {
  const events: RawEvent[] = [];
  const parser = new EventStreamParser((event) => events.push(event));
  parser.push(text);
  parser.finish();
  return events;
}

describe("the answer's event stream", () => {
  const wire =
    "\uFEFF: comment\r\nevent: meta\r\ndata: {\"promptId\":\"p1\",\"model\":\"m\",\"provider\":\"openai\",\"decision\":\"allowed\"}\r\n\r\n" +
    "event: delta\ndata: {\"text\":\"Grüße — 温度 😀\"}\n\n" +
    "event: delta\rdata: {\"text\":\"\\n- line\"}\r\r" +
    `event: end\ndata: ${JSON.stringify(END)}\n\n`;

  it("gives the same events whichever byte boundary splits it", async () => {
    const bytes = new TextEncoder().encode(wire);
    const whole = await read([bytes]);
    expect(whole.outcome).toEqual({ ended: true, invalid: 0 });
    expect(whole.events.map((event) => event.name)).toEqual(["meta", "delta", "delta", "end"]);
    expect(whole.events[1].data).toEqual({ text: "Grüße — 温度 😀" });
    for (let cut = 1; cut < bytes.length; cut += 1) {
      const split = await read([bytes.subarray(0, cut), bytes.subarray(cut)]);
      expect(split, `cut at byte ${cut}`).toEqual(whole);
    }
    const oneByOne = await read(Array.from(bytes, (byte) => Uint8Array.of(byte)));
    expect(oneByOne).toEqual(whole);
  });

  it("reads field values as the event-stream format does", () => {
    expect(parse("data:x\n\ndata: x\n\ndata:  x\n\n").map((event) => event.data)).toEqual(["x", "x", " x"]);
    expect(parse("data: a\ndata\ndata: b\nid: 7\nretry: 1\n\n")).toEqual([{ name: "message", data: "a\n\nb" }]);
    expect(parse("event: delta\n\nevent\ndata: y\n\n")).toEqual([{ name: "message", data: "y" }]);
  });

  it("skips and counts events that are not the answer's, and goes on", async () => {
    const text =
      "event: delta\ndata: not json\n\n" +
      "event: delta\ndata: {\"text\":5}\n\n" +
      "event: refusal\ndata: {\"decision\":\"blocked\",\"stage\":\"rules\",\"message\":\"m\",\"examples\":[\"a\",\"b\",\"c\",\"d\",\"e\"]}\n\n" +
      "event: surprise\ndata: {}\n\n" +
      "data: {\"text\":\"unnamed\"}\n\n" +
      "event: delta\ndata: {\"text\":\"kept\"}\n\n" +
      "event: delta\ndata: {\"text\":\"unfinished\"}\n";
    const { events, outcome } = await read([new TextEncoder().encode(text)]);
    expect(events).toEqual([{ name: "delta", data: { text: "kept" } }]);
    expect(outcome).toEqual({ ended: false, invalid: 6 });
  });

  it("stops reading after the end event and closes the connection", async () => {
    const text = `event: end\ndata: ${JSON.stringify(END)}\n\nevent: delta\ndata: {"text":"late"}\n\n`;
    const { body, cancel } = streamOf([new TextEncoder().encode(text), new TextEncoder().encode("more")]);
    const events: ChatEvent[] = [];
    expect(await readAnswer(body, (event) => events.push(event))).toEqual({ ended: true, invalid: 0 });
    expect(events.map((event) => event.name)).toEqual(["end"]);
    expect(cancel).toHaveBeenCalled();
  });

  it("refuses a line or an event's data beyond the limit", () => {
    const long = "x".repeat(MAX_EVENT_CHARS / 2);
    const line = new EventStreamParser(() => undefined);
    line.push("data: ");
    line.push(long);
    expect(() => line.push(`${long}x`)).toThrow(expect.objectContaining({ code: "BAD_RESPONSE" }));
    const data = new EventStreamParser(() => undefined);
    data.push(`data: ${long}\n`);
    expect(() => data.push(`data: ${long}\n`)).toThrow(expect.objectContaining({ code: "BAD_RESPONSE" }));
  });

  it("passes on a connection that drops mid-answer", async () => {
    const dropped = new TypeError("network error");
    const { body } = streamOf([new TextEncoder().encode("event: delta\ndata: {\"text\":\"a\"}\n\n")], dropped);
    const events: ChatEvent[] = [];
    await expect(readAnswer(body, (event) => events.push(event))).rejects.toBe(dropped);
    expect(events).toHaveLength(1);
  });
});
