import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { allowedKinds } from "./quick-create";
import { QuickCreate, type QuickCreateStart } from "./QuickCreate";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
const buttonNamed = (text: string, within: ParentNode = document) =>
  [...within.querySelectorAll("button")].find((b) => b.textContent?.startsWith(text))!;
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const click = (element: Element) => act(async () => void (element as HTMLElement).click());
const type = (element: HTMLTextAreaElement, value: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });

async function show(kinds: string[] | undefined, hasDomain = true) {
  const onStart = vi.fn<(start: QuickCreateStart) => void>();
  await act(async () =>
    root.render(<QuickCreate allowed={allowedKinds(kinds)} isAdmin={false} hasDomain={hasDomain} onStart={onStart} />),
  );
  return onStart;
}

describe("Quick Create", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(document.querySelector("#root")!);
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it("writes the request from the dialog's answers and starts a mail-mode chat with it", async () => {
    const onStart = await show(undefined);
    await click(buttonNamed("Write a mail"));
    expect(dialog()?.getAttribute("aria-label")).toBe("Quick Create: Write a mail");
    expect(dialog()?.textContent).toContain("Answer a few questions. The chat then prepares the file for you to review.");
    const start = buttonNamed("Start", dialog()!);
    expect(start.disabled).toBe(true);
    const fields = dialog()!.querySelectorAll("textarea");
    expect(fields).toHaveLength(4);
    expect(fields[1].maxLength).toBe(2_000);
    await type(fields[0], "Stores team");
    expect(start.disabled).toBe(true);
    await type(fields[1], "Ask for   more gloves");
    expect(start.disabled).toBe(false);
    await click(start);
    expect(onStart).toHaveBeenCalledWith({ prompt: "Write an e-mail.\nTo: Stores team\nPurpose: Ask for more gloves", mode: "mail" });
    expect(dialog()).toBeNull();
  });

  it("asks for a domain first when none is chosen", async () => {
    const onStart = await show(undefined, false);
    await click(buttonNamed("Chart"));
    await type(dialog()!.querySelector("textarea")!, "Yield per line");
    await click(buttonNamed("Start", dialog()!));
    expect(onStart).not.toHaveBeenCalled();
    expect(dialog()?.querySelector('[role="alert"]')?.textContent).toBe("Choose the domain to chat in first.");
  });

  it("says what it shows when the domain allows no file kind", async () => {
    await show([]);
    const labels = [...document.querySelectorAll(".quick-create-card strong")].map((element) => element.textContent);
    expect(labels).toEqual(["Write a mail"]);
    expect(document.body.textContent).toContain("Quick Create shows the outputs your domain allows.");
  });
});
