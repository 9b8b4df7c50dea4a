import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testServices } from "../../../tests/app-services";
import { installFakeIpc, removeFakeIpc } from "../../../tests/fake-ipc";
import { DEFAULT_SESSION_SETTINGS } from "../../auth/session-settings";
import { shallowEqual } from "../../lib/equality";
import { AppServicesProvider, useAppState, type AppServices } from "../app-context";
import type { AppState } from "../app-state";
import { NOTICE_MS, showSavedNotice } from "../notices";
import { openPreview } from "../preview-request";
import { AppFrame } from "./AppFrame";
import { FirstStart } from "./FirstStart";
import { NoticeList } from "./NoticeList";
import { preparePreview } from "../preview-prepare";
import { PreviewError, type PreparedPreview } from "../../preview/preview-model";
import { PREVIEW_FAILED } from "../../preview/texts";

vi.mock("../preview-prepare", () => ({ preparePreview: vi.fn(() => new Promise(() => {})) }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;

const services = (state: Partial<AppState> = {}) => testServices(state);

async function render(app: AppServices, screen: React.ReactNode) {
  await act(() => root.render(<AppServicesProvider services={app}>{screen}</AppServicesProvider>));
}

const query = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const press = (key: string, target: Element | null = document.activeElement) =>
  act(() => {
    target?.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });

const ADMIN = { id: "a1", username: "admin", displayName: "Admin", role: "admin", domainId: null };
const REQUEST = {
  kind: "upload" as const,
  key: "u1",
  upload: { fileName: "a.pdf", sizeBytes: 10, sha256: "a".repeat(64), storagePath: "u/a.pdf" },
};

describe("the frame's screens", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(query("#root"));
    window.innerWidth = 1_440;
  });
  afterEach(async () => {
    await act(() => root.unmount());
    removeFakeIpc();
    vi.useRealTimers();
  });

  it("offers the first-start tabs as a tab list: arrows wrap, Home and End, one tab stop, selection state", async () => {
    const app = services({ phase: "first_start" });
    await render(app, <FirstStart />);
    const selected = () => query('[role="tab"][aria-selected="true"]').dataset.tab;
    expect(query(".brand-name").textContent).toBe("Corvane AI");
    query('[data-tab="setup"]').focus();
    await press("ArrowRight");
    expect([selected(), (document.activeElement as HTMLElement).dataset.tab]).toEqual(["signin", "signin"]);
    await press("ArrowRight");
    expect(selected()).toBe("setup");
    await press("ArrowLeft");
    expect(selected()).toBe("signin");
    await press("Home");
    expect(app.store.get().firstStartTab).toBe("setup");
    await press("End");
    expect(app.store.get().firstStartTab).toBe("signin");
    const stops = [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.getAttribute("tabindex"));
    expect(stops).toEqual(["-1", "0"]);
    expect(query('[role="tabpanel"]').getAttribute("aria-labelledby")).toBe("first-start-tab-signin");
  });

  it.each([
    ["an administrator with unread notifications", ADMIN, 4, "Notifications, 4 unread"],
    ["an administrator whose count failed", ADMIN, null, "Notifications, none unread"],
    ["a user", { ...ADMIN, role: "user" }, 4, null],
  ])("shows the bell to %s", async (_name, profile, unread, label) => {
    await render(services({ phase: "app", profile, unreadNotifications: unread }), <AppFrame />);
    expect(document.querySelector(".bell")?.getAttribute("aria-label") ?? null).toBe(label);
  });

  it("resizes the dock from half the window within its limits, by 32 px a key, and remembers the width", async () => {
    const app = services({ phase: "app", profile: ADMIN });
    await render(app, <AppFrame />);
    expect(document.querySelector(".dock")).toBeNull();
    await act(() => openPreview(app.store, REQUEST));
    const separator = query('[role="separator"]');
    const width = () => Number(separator.getAttribute("aria-valuenow"));
    expect(width()).toBe(720);
    await press("ArrowLeft", separator);
    expect(width()).toBe(752);
    await press("ArrowRight", separator);
    await press("ArrowRight", separator);
    expect(width()).toBe(688);
    await press("Home", separator);
    expect(width()).toBe(840);
    await press("End", separator);
    expect([width(), app.store.get().dockWidth]).toEqual([360, 360]);
  });

  it("expands the dock to the whole window, restores it with Escape, and Escape does not close it", async () => {
    const app = services({ phase: "app", profile: ADMIN });
    await render(app, <AppFrame />);
    const opener = query<HTMLButtonElement>("nav button");
    opener.focus();
    await act(() => openPreview(app.store, REQUEST));
    expect(document.activeElement).toBe(query(".dock"));
    await act(() => query<HTMLButtonElement>(".dock-bar button").click());
    expect(query(".dock").dataset.expanded).toBe("true");
    await press("Escape");
    expect(query(".dock").dataset.expanded).toBe("false");
    await press("Escape");
    expect(app.store.get().preview).not.toBeNull();
    await act(() => query<HTMLButtonElement>('[aria-label="Close the preview"]').click());
    expect([app.store.get().preview, document.activeElement]).toEqual([null, opener]);
  });

  it("prepares the request while shown; replacing or closing aborts the build and lets go of its preview", async () => {
    const builds: Array<{ key: string; signal: AbortSignal; progress(percent: number): void; settle(result: PreparedPreview | Error): void }> = [];
    vi.mocked(preparePreview).mockImplementation(
      (request, _deps, progress, signal) =>
        new Promise((resolve, reject) =>
          builds.push({ key: request.key, signal, progress, settle: (result) => (result instanceof Error ? reject(result) : resolve(result)) }),
        ),
    );
    const prepared = (text: string) => ({
      title: "notes.txt",
      kindLabel: "Uploaded text file",
      content: { view: "text" as const, text },
      downloads: [],
      warnings: ["cut"],
      promptId: null,
      dispose: vi.fn(),
    });
    const app = services({ phase: "app", profile: ADMIN });
    await render(app, <AppFrame />);
    const shown = () => query(".preview-panel").textContent;

    await act(() => openPreview(app.store, REQUEST));
    await act(() => builds[0]!.progress(40));
    expect(shown()).toBe("Preparing the previewDownloading the file from your company server for the preview… 40%");
    const first = prepared("hello");
    await act(() => builds[0]!.settle(first));
    expect(shown()).toContain("notes.txtUploaded text file");
    expect(query(".preview-text pre").textContent).toBe("hello");

    await act(() => openPreview(app.store, { ...REQUEST, key: "u2" }));
    expect([first.dispose.mock.calls.length, builds[1]!.signal.aborted, shown()]).toEqual([1, false, "Preparing the preview"]);
    await act(() => query<HTMLButtonElement>('[aria-label="Close the preview"]').click());
    expect(builds[1]!.signal.aborted).toBe(true);
    const late = prepared("late");
    await act(() => builds[1]!.settle(late));
    expect(late.dispose).toHaveBeenCalledTimes(1);

    for (const [failure, message] of [
      [new PreviewError("This type of file cannot be previewed."), "This type of file cannot be previewed."],
      [new Error("boom"), PREVIEW_FAILED],
    ] as const) {
      await act(() => openPreview(app.store, { ...REQUEST, key: message }));
      await act(() => builds.at(-1)!.settle(failure));
      expect(query('[role="alert"]').textContent).toBe(message);
    }
  });

  it("saves a download from the preview cache entry where the user chooses", async () => {
    const ipc = installFakeIpc((command) => (command === "preview_cache_save" ? "/home/u/Reports/big.pdf" : Promise.reject("INTERNAL")));
    vi.mocked(preparePreview).mockResolvedValue({
      title: "big.pdf",
      kindLabel: "Uploaded PDF",
      content: { view: "notice", message: "shown" },
      downloads: [{ label: "Download", fileName: "big.pdf", source: { previewHandle: "h1", sha256: "b".repeat(64) }, filterName: "PDF document", exportType: "pdf" }],
      warnings: [],
      promptId: null,
      dispose: () => {},
    });
    const app = services({ phase: "app", profile: ADMIN });
    await render(app, <AppFrame />);
    await act(() => openPreview(app.store, REQUEST));
    await act(() => query<HTMLButtonElement>(".preview-downloads button").click());
    await vi.waitFor(() => expect(query(".preview-downloads [role=status]").textContent).toMatch(/^The file is saved, but/));
    expect(ipc.calls.find((call) => call.command === "preview_cache_save")?.payload).toEqual({
      handle: "h1",
      defaultName: "big.pdf",
      filterName: "PDF document",
      extensions: ["pdf"],
    });
  });

  it("blocks copying and cutting in the dock unless the company allows copying", async () => {
    const app = services({ phase: "app", profile: ADMIN });
    await render(app, <AppFrame />);
    await act(() => openPreview(app.store, REQUEST));
    const blocked = (type: string) => !query(".dock").dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    expect([blocked("copy"), blocked("cut"), blocked("dragstart")]).toEqual([true, true, true]);
    await act(() => app.store.set({ sessionSettings: { ...app.store.get().sessionSettings, allowCopy: true } }));
    expect([blocked("copy"), blocked("cut"), blocked("dragstart")]).toEqual([false, false, true]);
  });

  it("shows the Saved notice with its action, and the action's failure as a notice", async () => {
    const ipc = installFakeIpc(() => Promise.reject("NOT_ALLOWED"));
    const app = services();
    await render(app, <NoticeList />);
    await act(() => showSavedNotice(app.notices, { fileName: "report.docx", path: "/home/u/report.docx" }));
    expect(query(".notice").textContent).toContain("Saved: report.docx");
    await act(async () => {
      query<HTMLButtonElement>(".notice button").click();
      await vi.waitFor(() => expect(app.notices.list()).toHaveLength(2));
    });
    expect(ipc.calls).toEqual([expect.objectContaining({ command: "show_in_folder", payload: { path: "/home/u/report.docx" } })]);
    expect(app.notices.list()[1]!.text).toBe("The folder could not be opened. The file is saved in the folder you chose.");
  });

  it("dismisses the newest notice with Escape, and a notice without an action on its own", async () => {
    vi.useFakeTimers();
    const app = services();
    await render(app, <NoticeList />);
    await act(() => {
      showSavedNotice(app.notices, { fileName: "a.pdf", path: "/a.pdf" });
      app.notices.show("Copied");
    });
    await press("Escape", document.body);
    expect(app.notices.list().map((notice) => notice.text)).toEqual(["Saved: a.pdf"]);
    await act(() => {
      app.notices.show("Again");
    });
    await act(() => vi.advanceTimersByTimeAsync(NOTICE_MS));
    expect(app.notices.list().map((notice) => notice.text)).toEqual(["Saved: a.pdf"]);
  });

  it("re-renders a screen only when its selection changes by the equality it gives", async () => {
    const app = services({ phase: "app", profile: ADMIN, sessionSettings: DEFAULT_SESSION_SETTINGS });
    let renders = 0;
    function Probe() {
      renders++;
      const [route, role] = useAppState((state) => [state.route, state.profile?.role], shallowEqual);
      return <p>{`${route} ${role}`}</p>;
    }
    await render(app, <Probe />);
    const before = renders;
    await act(() => app.store.set({ signInMessage: "unrelated", unreadNotifications: 1 }));
    expect(renders).toBe(before);
    await act(() => app.store.set({ route: "history" }));
    expect([renders, query("p").textContent]).toEqual([before + 1, "history admin"]);
  });
});
