import { act } from "react";
import { vi } from "vitest";
import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";

// What the administration screen tests share: a server client answering from tables and canned function
// answers, and the few DOM steps the tests take.

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export type Call = { name: string; body: Record<string, unknown> };

/** A server client whose functions answer from `answers` ("name:action") and whose tables hold `tables`. */
export function fakeServer(answers: Record<string, unknown>, tables: Record<string, unknown[]>, extra: Partial<Record<keyof ServerClient, unknown>> = {}) {
  const calls: Call[] = [];
  const server = {
    connection: { backendUrl: "https://company.example", publishableKey: "pk" },
    callFunction: vi.fn(async (name: string, body: Record<string, unknown>, read: (answer: unknown) => unknown) => {
      calls.push({ name, body });
      const answer = answers[`${name}:${String(body.action)}`] ?? { ok: true };
      if (answer instanceof AppError) throw answer;
      // As the real client: an answer its reader refuses is "BAD_RESPONSE".
      try {
        return read(answer);
      } catch {
        throw new AppError("BAD_RESPONSE");
      }
    }),
    readAll: vi.fn(async (read: { table: string }) => tables[read.table] ?? []),
    callProcedure: vi.fn(async (name: string, args: Record<string, unknown>) => void calls.push({ name, body: args })),
    ...extra,
  };
  return { server: server as unknown as ServerClient, calls };
}

export const query = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
export const buttonNamed = (text: string, within: ParentNode = document) =>
  [...within.querySelectorAll("button")].find((b) => b.textContent === text)!;
export const inDialog = (text: string) => buttonNamed(text, query('[role="dialog"]'));
export const click = (element: Element) => act(async () => void (element as HTMLElement).click());
export const type = (element: HTMLTextAreaElement | HTMLInputElement, value: string) =>
  act(async () => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
export const until = (check: () => void) => act(async () => vi.waitFor(check));
