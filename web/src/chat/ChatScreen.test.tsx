import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppServicesProvider } from "../app/app-context";
import type { AppState, Profile } from "../app/app-state";
import { handOverChatDraft, startChatWith } from "../app/chat-draft";
import type { ServerClient } from "../server/server-client";
import { testServices } from "../../tests/app-services";
import type { UploadedAttachment } from "./attachments";
import { ChatScreen, type ChatScreenProps } from "./ChatScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const USER: Profile = { id: "u1", username: "asha", displayName: "Asha", role: "user", domainId: "QQV" };
const ROWS = [
  { id: "QQV", name: "Quality", group_name: "Manufacturing Plant", enabled: true, sort_order: 2 },
  { id: "HR", name: "Human Resources", group_name: "Corporate / Office", enabled: true, sort_order: 1 },
  { id: "CAN", name: "Canteen", group_name: "Common (Office & Plant)", enabled: false, sort_order: 3 },
  { id: "XYZ", name: "Not a catalogue domain", group_name: "Other", enabled: true, sort_order: 4 },
];
const event = (name: string, data: object) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
const meta = (promptId: string) => event("meta", { promptId, model: "m", provider: "openai", decision: "allowed" });
const end = (promptId: string, status = "ok") => event("end", {
  promptId, status, inputTokens: 1, outputTokens: 1, cachedTokens: 0, tokensLeftToday: 9, answerSha256: "", model: "m",
});

/** The company server as the chat screen uses it: the domain rows and answers the test writes piece by piece. */
function fakeServer() {
  const asked: Record<string, unknown>[] = [];
  let stream: ReadableStreamDefaultController<Uint8Array> | null = null;
  let refuseWith: Response | null = null;
  const client = {
    readAll: vi.fn(async () => ROWS),
    openFunction: vi.fn(async (_name: string, body: string, options?: { signal?: AbortSignal }) => {
      asked.push(JSON.parse(body) as Record<string, unknown>);
      if (refuseWith) return refuseWith;
      return new Response(new ReadableStream<Uint8Array>({
        start(controller) {
          stream = controller;
          options?.signal?.addEventListener("abort", () => controller.error(options.signal?.reason));
        },
      }), { headers: { "content-type": "text/event-stream" } });
    }),
    disconnect() {},
  };
  return {
    client: client as unknown as ServerClient,
    openFunction: client.openFunction,
    asked,
    refuse(response: Response) {
      refuseWith = response;
    },
    write: (text: string) => act(async () => {
      stream!.enqueue(new TextEncoder().encode(text));
      await new Promise((resolve) => setTimeout(resolve, 0));
    }),
  };
}

let root: Root;

async function open(state: Partial<AppState> = {}, props: ChatScreenProps = {}) {
  const fake = fakeServer();
  const app = testServices({ phase: "app", profile: USER, route: "chat", ...state }, fake.client);
  await act(() => root.render(<AppServicesProvider services={app}>{<ChatScreen {...props} />}</AppServicesProvider>));
  return { app, ...fake };
}

const query = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const buttonNamed = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find((button) => button.textContent === name) ?? null;
const click = (element: HTMLElement | null) => act(async () => element!.click());

async function ask(text: string) {
  const box = query<HTMLTextAreaElement>("textarea");
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(box, text);
    box.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await click(buttonNamed("Send"));
}

const lastAnswer = () => [...document.querySelectorAll<HTMLElement>(".chat-answer")].at(-1)!;

describe("the chat screen", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    root = createRoot(query("#root"));
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it("offers the enabled catalogue domains by group, the user's own chosen, and shows the answer as it streams", async () => {
    const chat = await open();
    const groups = [...document.querySelectorAll("optgroup")].map((group) =>
      [group.label, ...[...group.querySelectorAll("option")].map((option) => option.textContent)]);
    expect(groups).toEqual([["Corporate / Office", "Human Resources"], ["Manufacturing Plant", "Quality"]]);
    expect(query<HTMLSelectElement>("select").value).toBe("QQV");

    await ask("What goes into a deviation report?");
    expect(chat.openFunction).toHaveBeenCalledWith("ai-chat", expect.any(String), expect.objectContaining({ timeoutMs: 180_000 }));
    expect(query(".chat-question").textContent).toBe("What goes into a deviation report?");
    await chat.write(meta("p1") + event("delta", { text: "**The** event" }));
    expect(lastAnswer().querySelector("strong")?.textContent).toBe("The");
    expect(lastAnswer().textContent).toBe("The event");
    expect(buttonNamed("Stop")).not.toBeNull();
    await chat.write(event("delta", { text: ', <img src=x onerror="alert(1)"> and [the form](https://forms.example/d1).' }));
    expect(lastAnswer().textContent).toBe('The event, <img src=x onerror="alert(1)"> and the form (https://forms.example/d1).');
    expect(lastAnswer().querySelectorAll("img, a, script")).toHaveLength(0);
    await chat.write(end("p1"));
    expect([lastAnswer().dataset.state, buttonNamed("Send") !== null]).toEqual(["ok", true]);
  });

  it("asks a refused question again in the suggested domain, and puts an example into the box", async () => {
    const chat = await open();
    await ask("What is the payroll cut-off date?");
    await chat.write(event("refusal", {
      decision: "blocked", stage: "rules", message: "This question belongs to another department.", suggestedDomain: "HR",
    }) + end("p1", "filtered"));
    expect(lastAnswer().querySelector(".chat-refusal")?.textContent).toContain("This question belongs to another department.");
    await click(buttonNamed("Ask in Human Resources"));
    expect(chat.asked[1]).toMatchObject({ domainId: "HR", prompt: "What is the payroll cut-off date?" });
    expect(query<HTMLSelectElement>("select").value).toBe("HR");

    await chat.write(event("refusal", {
      decision: "clarify", stage: "classifier", message: "Which record do you mean?", examples: ["Summarise SOP QA-12"],
    }) + end("p2", "filtered"));
    await click(buttonNamed("Summarise SOP QA-12"));
    expect(query<HTMLTextAreaElement>("textarea").value).toBe("Summarise SOP QA-12");
  });

  it("stops an answer, keeps what came, and continues it when asked", async () => {
    const chat = await open();
    await ask("List the line clearance checks");
    await chat.write(meta("p1") + event("delta", { text: "1. Remove the labels" }));
    await click(buttonNamed("Stop"));
    expect([lastAnswer().querySelector("li")?.textContent, lastAnswer().querySelector(".chat-stopped")?.textContent])
      .toEqual(["Remove the labels", "You stopped this answer."]);
    await click(buttonNamed("Continue"));
    expect(chat.asked[1]).toMatchObject({ prompt: "Continue exactly where you stopped.", continueFrom: "p1" });
    await chat.write(meta("p2") + event("delta", { text: "\n2. Clean the line" }) + end("p2"));
    expect([...lastAnswer().querySelectorAll("li")].map((item) => item.textContent)).toEqual(["Remove the labels", "Clean the line"]);
    expect(buttonNamed("Continue")).toBeNull();
  });

  it("shows the chat's own messages for a refused call and an answer error", async () => {
    const chat = await open();
    await ask("First question");
    await chat.write(meta("p1") + event("error", { code: "PROVIDER_LIMIT", message: "server words" }) + end("p1", "error"));
    expect(lastAnswer().querySelector(".chat-error")?.textContent)
      .toBe("The AI provider is busy or your company's provider credit is used up — try again later.");
    chat.refuse(Response.json({ ok: false, error: { code: "FORBIDDEN" } }, { status: 403 }));
    await ask("Second question");
    await vi.waitFor(() => expect(lastAnswer().querySelector(".chat-error")?.textContent)
      .toBe("AI is not available for this department. Please contact your Administrator."));
  });

  it("holds a question until a domain is chosen when the user has none, and takes a handed-over draft", async () => {
    const chat = await open({ profile: { ...USER, role: "admin", domainId: null } });
    await act(async () => handOverChatDraft(chat.app.store, "Summarise yesterday's prompts"));
    expect(query<HTMLTextAreaElement>("textarea").value).toBe("Summarise yesterday's prompts");
    await click(buttonNamed("Send"));
    expect(query(".chat-hint").textContent).toBe("Choose the domain to chat in first.");
    expect(chat.openFunction).not.toHaveBeenCalled();
  });

  it("sends a handed-over file request in a new chat, in the request's mode", async () => {
    const chat = await open();
    await ask("First question");
    const firstConversation = chat.asked[0].conversationId;
    await chat.write(meta("p1") + end("p1"));
    await act(async () => startChatWith(chat.app.store, "Write an e-mail.\nPurpose: Gloves", { mode: "mail", fileRequest: true }));
    expect(chat.asked[1]).toMatchObject({ prompt: "Write an e-mail.\nPurpose: Gloves", fileRequest: true, mode: "mail", history: [] });
    expect(chat.asked[1].conversationId).not.toBe(firstConversation);
    expect(chat.app.store.get().chatStart).toBeNull();
    expect([...document.querySelectorAll(".chat-question")].map((p) => p.textContent)).toEqual([
      "Write an e-mail.\nPurpose: Gloves",
    ]);
  });

  const uploadRow = (id: string, fileName: string) =>
    ({ id, file_name: fileName, size_bytes: 120, sha256: "a".repeat(64), storage_path: `u1/${id}/${fileName}`, status: "confirmed" });

  /** A chat whose attach control hands out the given uploads one per click, as the upload dialog would. */
  async function openWithUploads(files: UploadedAttachment[]) {
    const attachFile = vi.fn((onUploaded: (file: UploadedAttachment) => void) => onUploaded(files.shift()!));
    return { ...(await open({}, { attachFile })), attachFile };
  }

  it("sends attached files with the question, previews and removes them, and tells of the limit that counts them", async () => {
    const chat = await openWithUploads([
      { upload: uploadRow("up1", "sop.txt"), fileName: "sop.txt", content: { kind: "document", text: "Step 1: wear gloves" } },
      { upload: uploadRow("up2", "scan.pdf"), fileName: "scan.pdf", content: null },
      { upload: uploadRow("up3", "line.png"), fileName: "line.png", content: { kind: "image", mediaType: "image/png", base64: "iVBORw0KGgo=" } },
    ]);
    await click(buttonNamed("Attach a file"));
    await click(buttonNamed("Attach a file"));
    expect(query(".chat-hint").textContent).toContain("cannot go with your questions");
    await click(buttonNamed("Attach a file"));
    expect([...document.querySelectorAll(".chat-attachment span")].map((name) => name.textContent)).toEqual(["sop.txt", "line.png"]);

    await ask("Is this SOP complete?");
    expect(chat.asked[0]).toMatchObject({
      documents: [{ uploadId: "up1", name: "sop.txt", text: "Step 1: wear gloves" }],
      images: [{ uploadId: "up3", mediaType: "image/png", base64: "iVBORw0KGgo=" }],
    });
    await chat.write(event("refusal", { decision: "blocked", stage: "limit", message: "limit" }) + end("p1", "filtered"));
    expect(lastAnswer().querySelector(".chat-refusal")?.textContent).toContain("the files attached to this chat do not fit");

    await click(buttonNamed("Preview"));
    expect(chat.app.store.get().preview).toMatchObject({
      kind: "upload", key: "upload:up1", upload: { fileName: "sop.txt", sizeBytes: 120, storagePath: "u1/up1/sop.txt" },
    });
    await click(document.querySelector<HTMLButtonElement>('[aria-label="Remove sop.txt"]'));
    await ask("And now?");
    expect(chat.asked[1]).toMatchObject({ documents: [], images: [{ uploadId: "up3" }] });
    await chat.write(meta("p2") + end("p2"));
    await click(buttonNamed("New chat"));
    expect(document.querySelector(".chat-attachments")).toBeNull();
  });

  it("opens the file an answer describes in the preview, and offers any other finished answer as Word", async () => {
    const chat = await open();
    await ask("Prepare a checklist as a Word document.");
    const checklist = { type: "docx", title: "Line checklist", docx: { sections: [{ bullets: ["Labels removed"] }] } };
    await chat.write(meta("p1") + event("delta", { text: "Here it is." }) + event("export", { export: checklist }));
    expect(chat.app.store.get().preview).toBeNull();
    await chat.write(end("p1"));
    const request = { kind: "answer", key: "answer:p1", promptId: "p1", exportJson: checklist, answerText: "Here it is.", domainName: "Quality" };
    expect(chat.app.store.get().preview).toEqual(request);

    await act(async () => chat.app.store.set({ preview: null }));
    await click(document.querySelector<HTMLButtonElement>('[aria-label="Open Line checklist in the preview"]'));
    expect(chat.app.store.get().preview).toEqual(request);

    await ask("What is a CAPA?");
    await chat.write(meta("p2") + event("delta", { text: "# CAPA\nA corrective action." }) + end("p2"));
    await click(buttonNamed("Download as Word"));
    expect(chat.app.store.get().preview).toMatchObject({ kind: "answer", key: "answer:p2", exportJson: null, answerText: "# CAPA\nA corrective action." });
    expect(document.querySelectorAll(".chat-answer-actions")).toHaveLength(2);
  });

  it("starts a mail chat handed over by another screen, and refuses a mail draft in the mail's own words", async () => {
    const chat = await open();
    await act(async () => startChatWith(chat.app.store, "Write a mail to the shift in-charge.", { mode: "mail", fileRequest: true }));
    expect(chat.asked[0]).toMatchObject({ prompt: "Write a mail to the shift in-charge.", mode: "mail", fileRequest: true });
    expect(query(".chat-mode").textContent).toBe("Write a mail");
    await chat.write(event("refusal", { decision: "blocked", stage: "rules", message: "Code is not allowed." }) + end("p1", "filtered"));
    expect(lastAnswer().querySelector(".chat-refusal")?.textContent).toMatch(/^I can’t draft this mail\./);
    await click(buttonNamed("New chat"));
    expect(document.querySelector(".chat-mode")).toBeNull();
    expect(chat.app.store.get().chatStart).toBeNull();
  });

  it("lists the user's latest thirty prompts beside the chat, reloads them as the chat goes on, and puts a picked one in the box", async () => {
    const prompts = Array.from({ length: 35 }, (_, index) => `Question ${35 - index}`);
    const recentPrompts = vi.fn(async () => prompts);
    const chat = await open({}, { recentPrompts });
    const rail = () => [...document.querySelectorAll(".chat-rail button")].map((button) => button.textContent);
    expect(rail()).toHaveLength(30);
    expect(rail()[0]).toBe("Question 35");
    await click(buttonNamed("Question 34"));
    expect(query<HTMLTextAreaElement>(".chat-box textarea").value).toBe("Question 34");
    const loads = recentPrompts.mock.calls.length;
    await ask("Question 36");
    await chat.write(meta("p1") + end("p1"));
    expect(recentPrompts.mock.calls.length).toBeGreaterThan(loads);
  });
});
