import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Dialog } from "./Dialog";
import { Menu } from "./Menu";
import { placeMenu } from "./menu-position";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let closed: string[];

function Dialogs({ nested }: { nested: boolean }) {
  const [open, setOpen] = useState<string[]>([]);
  const close = (name: string) => () => {
    closed.push(name);
    setOpen((names) => names.filter((other) => other !== name));
  };
  return (
    <>
      <button id="opener" onClick={() => setOpen(nested ? ["outer", "inner"] : ["outer"])}>
        Open
      </button>
      {open.map((name) => (
        <Dialog key={name} label={name} onClose={close(name)}>
          <button id={`${name}-first`}>First</button>
          <input id={`${name}-disabled`} disabled />
          <button id={`${name}-last`}>Last</button>
        </Dialog>
      ))}
    </>
  );
}

const byId = (id: string) => document.getElementById(id) as HTMLElement;
const key = (init: KeyboardEventInit) =>
  act(() => {
    document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  });

async function render(nested: boolean) {
  await act(() => root.render(<Dialogs nested={nested} />));
  byId("opener").focus();
  await act(() => byId("opener").click());
}

describe("dialogs in the overlay layer", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    closed = [];
    root = createRoot(byId("root"));
  });
  afterEach(() => act(() => root.unmount()));

  it("renders into a new overlay container and makes the page inert", async () => {
    await render(false);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.closest("#overlay-root")).not.toBeNull();
    expect(byId("root").hasAttribute("inert")).toBe(true);
    expect(document.activeElement?.id).toBe("outer-first");
  });

  it("wraps Tab and Shift+Tab inside the dialog, skipping disabled fields", async () => {
    await render(false);
    await key({ key: "Tab", shiftKey: true });
    expect(document.activeElement?.id).toBe("outer-last");
    await key({ key: "Tab" });
    expect(document.activeElement?.id).toBe("outer-first");
  });

  it("closes only the top dialog on Escape, keeping the lower one inert until then", async () => {
    await render(true);
    const [outer, inner] = [...document.querySelectorAll(".dialog-layer")];
    expect([outer!.hasAttribute("inert"), inner!.hasAttribute("inert")]).toEqual([true, false]);
    await key({ key: "Escape" });
    expect(closed).toEqual(["inner"]);
    expect(outer!.hasAttribute("inert")).toBe(false);
    await key({ key: "Escape" });
    expect(closed).toEqual(["inner", "outer"]);
    expect(byId("root").hasAttribute("inert")).toBe(false);
    expect(document.activeElement?.id).toBe("opener");
  });
});

function DialogWithMenu() {
  const [dialogOpen, setDialogOpen] = useState(true);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  return dialogOpen ? (
    <Dialog label="Settings" onClose={() => setDialogOpen(false)}>
      <button id="more" ref={setAnchor} onClick={() => setMenuOpen(true)}>
        More
      </button>
      {menuOpen && anchor && (
        <Menu anchor={anchor} label="More" onClose={() => setMenuOpen(false)}>
          <button id="item">Item</button>
        </Menu>
      )}
    </Dialog>
  ) : null;
}

describe("one owner for Escape", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    root = createRoot(byId("root"));
  });
  afterEach(() => act(() => root.unmount()));

  it("closes a menu inside a dialog first, and the dialog only with a second Escape", async () => {
    await act(() => root.render(<DialogWithMenu />));
    await act(() => byId("more").click());
    byId("item").focus();
    await key({ key: "Escape" });
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    expect(document.activeElement?.id).toBe("more");
    await key({ key: "Escape" });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});

describe("menus", () => {
  it.each([
    ["under a button on the right", { bottom: 40, right: 1400 }, { top: 48, right: 40, maxWidth: 1392, maxHeight: 844 }],
    ["kept 8 px inside the right edge", { bottom: 40, right: 1440 }, { top: 48, right: 8, maxWidth: 1424, maxHeight: 844 }],
    ["with 180 px of room near the left edge", { bottom: 40, right: 50 }, { top: 48, right: 1252, maxWidth: 180, maxHeight: 844 }],
    ["limited to the space below", { bottom: 880, right: 700 }, { top: 888, right: 740, maxWidth: 692, maxHeight: 4 }],
  ])("opens %s", (_name, button, placement) => {
    expect(placeMenu(button, { width: 1440, height: 900 })).toEqual(placement);
  });

  it("closes on Escape and on a press outside, not on a press inside", async () => {
    document.body.innerHTML = '<div id="root"></div><button id="anchor">More</button>';
    const menuRoot = createRoot(byId("root"));
    let closes = 0;
    await act(() =>
      menuRoot.render(
        <Menu anchor={byId("anchor")} label="More" onClose={() => closes++}>
          <button id="item">Item</button>
        </Menu>,
      ),
    );
    expect(document.querySelector('#overlay-root [role="menu"]')).not.toBeNull();
    byId("item").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    byId("anchor").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    expect(closes).toBe(0);
    document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(closes).toBe(2);
    await act(() => menuRoot.unmount());
  });
});
