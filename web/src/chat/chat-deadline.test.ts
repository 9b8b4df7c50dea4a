import { afterEach, describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import { chatDeadline, TIMEOUT_MESSAGE } from "./chat-deadline";

afterEach(() => vi.useRealTimers());

describe("the chat's own time-out", () => {
  it("reports TIMEOUT once its timer ran out, whatever the aborted request reported", () => {
    vi.useFakeTimers();
    const deadline = chatDeadline(undefined, 1_000);
    vi.advanceTimersByTime(999);
    expect(deadline.signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(deadline.signal.aborted).toBe(true);
    const explained = deadline.explain(new AppError("SERVER_UNREACHABLE"));
    expect(explained).toMatchObject({ code: "TIMEOUT", message: TIMEOUT_MESSAGE });
  });

  it("passes the caller's stop through and calls other failures a dropped connection", () => {
    const caller = new AbortController();
    const deadline = chatDeadline(caller.signal, 60_000);
    const stream = new TypeError("network error");
    expect(deadline.explain(stream)).toMatchObject({ code: "SERVER_UNREACHABLE" });
    expect(deadline.explain(new AppError("BAD_RESPONSE"))).toMatchObject({ code: "BAD_RESPONSE" });
    const abort = new DOMException("stopped", "AbortError");
    caller.abort(abort);
    expect(deadline.signal.aborted).toBe(true);
    expect(deadline.signal.reason).toBe(abort);
    expect(deadline.explain(abort)).toBe(abort);
    deadline.clear();
  });

  it("no longer fires once cleared", () => {
    vi.useFakeTimers();
    const deadline = chatDeadline(undefined, 1_000);
    deadline.clear();
    vi.advanceTimersByTime(5_000);
    expect(deadline.signal.aborted).toBe(false);
  });
});
