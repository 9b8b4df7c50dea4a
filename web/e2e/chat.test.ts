import type { Page } from "playwright-core";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";
import { pdfBytes } from "./pdf-fixture";
import { insertRows } from "./server-rows";
import { signInOnServer } from "./signed-in";

// The chat against the stand-in: the page's request reaches the chat function with the signed-in session and
// the answer comes back over the real event stream, scripted through the control API.

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));
let users = 0;

beforeAll(async () => {
  await companyServer().control("POST", "ai-routes", { provider: "openai", model: "gpt-standin", apiKey: "sk-test-openai-0001" });
});

afterEach(async () => {
  await companyServer().control("DELETE", "faults");
  await companyServer().control("DELETE", "ai-provider");
});

const LEVEL2 = "second secret 77";

/** Uploads a file through the chat's attach control and its dialog; the chips of the chat's files. */
async function attach(page: Page, host: FakeHost, fileName: string, bytes: Uint8Array) {
  host.files.pickDialog = () => ({ fileName, bytes });
  await page.getByRole("button", { name: "Attach a file" }).click();
  await page.getByRole("button", { name: "Choose a file…" }).click();
  await page.getByLabel("Level-2 password").fill(LEVEL2);
  await page.getByLabel("Reason for the upload").fill("A question about it");
  await page.getByRole("button", { name: "Upload" }).click();
  await page.getByText("The file was uploaded.").waitFor({ timeout: 30_000 });
  await page.locator('[data-screen="upload_dialog"]').getByRole("button", { name: "Close" }).click();
  const chip = page.getByRole("list", { name: "Files sent with every question of this chat" }).getByRole("listitem");
  await expect.poll(() => chip.locator("span").allTextContents()).toContain(fileName);
  return chip;
}

/** The bodies the stand-in's AI provider received for questions holding `question`. */
async function providerCallsAsking(question: string): Promise<string[]> {
  const { calls } = (await companyServer().control("GET", "ai-provider")) as { calls: Array<{ body: unknown }> };
  return calls.map((call) => JSON.stringify(call.body)).filter((body) => body.includes(question));
}

async function openChat(host = new FakeHost()): Promise<Page> {
  users += 1;
  await signInOnServer(companyServer(), host, { username: `chat.e2e${users}`, domainId: "QQV", level2Password: LEVEL2 });
  const page = await harness().open(host);
  await screen(page, "app");
  await page.getByRole("button", { name: "Chat", exact: true }).click();
  await screen(page, "chat");
  await expect.poll(() => page.locator("select option:checked").textContent()).not.toBe("QQV");
  return page;
}

/** Every text the last answer showed, in order, from the moment of the call. */
async function recordAnswerTexts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __answerTexts: string[] }).__answerTexts = seen;
    new MutationObserver(() => {
      const text = [...document.querySelectorAll(".chat-answer .md")].at(-1)?.textContent ?? "";
      if (text !== "" && text !== seen.at(-1)) seen.push(text);
    }).observe(document.querySelector(".chat-log")!, { childList: true, subtree: true, characterData: true });
  });
  return () => page.evaluate(() => (window as unknown as { __answerTexts: string[] }).__answerTexts);
}

async function ask(page: Page, question: string) {
  await page.getByRole("textbox", { name: "Your question" }).fill(question);
  await page.getByRole("button", { name: "Send" }).click();
}

describe("the chat against the company server", () => {
  it("shows a streamed answer piece by piece as it arrives", async () => {
    const pieces = ["First, isolate the batch. ", "Then record the deviation. ", "Then inform QA. ", "Finally close the **CAPA**."];
    await companyServer().control("PUT", "ai-provider", { answer: { pieces, delayMs: 400 } });
    const page = await openChat();
    const texts = await recordAnswerTexts(page);
    await ask(page, "What do I do with a batch that failed its test?");
    const answer = page.locator(".chat-answer").last();
    await expect.poll(() => answer.getAttribute("data-state"), { timeout: 15_000 }).toBe("ok");
    const final = "First, isolate the batch. Then record the deviation. Then inform QA. Finally close the CAPA.";
    expect(await answer.locator(".md").textContent()).toBe(final);
    expect(await answer.locator("strong").textContent()).toBe("CAPA");
    const shown = (await texts()).map((text) => text.trim());
    expect(shown.at(-1)).toBe(final);
    // Each piece was on screen before the next one came.
    for (let count = 1; count < pieces.length; count += 1) {
      expect(shown, `the answer up to piece ${count}`).toContain(pieces.slice(0, count).join("").trim());
    }
  });

  it("ends an answer whose connection drops with the unreachable-server message, keeping what came", async () => {
    await companyServer().control("PUT", "ai-provider", {
      answer: { pieces: ["First piece. ", "Second piece. ", "Third piece."], delayMs: 300 },
    });
    await companyServer().control("POST", "faults", { path: "/functions/v1/ai-chat", method: "POST", cutAfter: "Second piece", times: 1 });
    const page = await openChat();
    await ask(page, "Summarise the gowning procedure");
    const answer = page.locator(".chat-answer").last();
    await expect.poll(() => answer.locator(".chat-error").textContent(), { timeout: 15_000 })
      .toBe("Can’t reach your company server. Check your network — the app will retry automatically.");
    expect(await answer.getAttribute("data-state")).toBe("failed");
    expect((await answer.locator(".md").textContent())?.trim()).toBe("First piece. Second piece.");
    await expect.poll(() => page.getByRole("button", { name: "Send" }).count()).toBe(1);
  });

  it("sends a Quick Create request from home in a new chat, with the cards the domain's policy allows", async () => {
    await insertRows(companyServer(), "domain_policies", [{ domain_id: "QQV", policy_json: { exports: ["pptx"] } }]);
    await companyServer().control("PUT", "ai-provider", { answer: { pieces: ["Here is your draft."], delayMs: 0 } });
    const host = new FakeHost();
    users += 1;
    await signInOnServer(companyServer(), host, { username: `chat.e2e${users}`, domainId: "QQV" });
    const page = await harness().open(host);
    await screen(page, "home");
    const cards = page.locator(".quick-create-card strong");
    await expect.poll(() => cards.allTextContents()).toEqual(["Write a mail", "Presentation"]);
    await page.locator(".quick-create-card", { hasText: "Write a mail" }).click();
    const dialog = page.getByRole("dialog", { name: "Quick Create: Write a mail" });
    await dialog.getByRole("textbox", { name: "Purpose" }).fill("Ask stores for more gloves");
    await dialog.getByRole("button", { name: "Start" }).click();
    await screen(page, "chat");
    expect(await page.locator(".chat-question").allTextContents()).toEqual(["Write an e-mail.\nPurpose: Ask stores for more gloves"]);
    const answer = page.locator(".chat-answer").last();
    await expect.poll(() => answer.getAttribute("data-state"), { timeout: 15_000 }).toBe("ok");
    // The request reached the model as written.
    const { calls } = (await companyServer().control("GET", "ai-provider")) as { calls: { body: unknown }[] };
    expect(JSON.stringify(calls.at(-1)?.body)).toContain("Purpose: Ask stores for more gloves");
  });

  it("opens the file of a Quick Create answer in the preview dock", async () => {
    const description = {
      type: "docx",
      title: "Mould change on press 4",
      docx: { sections: [{ heading: "Steps", bullets: ["Lock out the press", "Swap the mould"] }] },
    };
    const block = `\`\`\`cva-file\n${JSON.stringify(description)}\n\`\`\``;
    await companyServer().control("PUT", "ai-provider", {
      answer: { pieces: ["Here is the SOP.\n\n", block.slice(0, 20), block.slice(20)], delayMs: 0 },
    });
    const host = new FakeHost();
    users += 1;
    await signInOnServer(companyServer(), host, { username: `chat.e2e${users}`, domainId: "PRD" });
    const page = await harness().open(host);
    await screen(page, "home");
    await page.locator(".quick-create-card", { hasText: "SOP" }).click();
    const dialog = page.getByRole("dialog", { name: "Quick Create: SOP" });
    await dialog.getByRole("textbox", { name: "Task or process" }).fill("Mould change on press 4");
    await dialog.getByRole("button", { name: "Start" }).click();
    await screen(page, "chat");
    const answer = page.locator(".chat-answer").last();
    await expect.poll(() => answer.getAttribute("data-state"), { timeout: 15_000 }).toBe("ok");
    expect((await answer.locator(".md").textContent())?.trim()).toBe("Here is the SOP.");
    const dock = page.locator('aside[aria-label="File preview"]');
    await expect.poll(() => dock.locator(".preview-head h2").textContent(), { timeout: 15_000 }).toBe("Mould change on press 4");
    expect(await dock.locator(".preview-kind").textContent()).toBe("Word document");
  }, 60_000);

  it("sends an uploaded document with the question, through the server to the AI provider, and offers the answer as Word", async () => {
    await companyServer().control("PUT", "ai-provider", { answer: { pieces: ["Gloves are in step 2."] } });
    const host = new FakeHost();
    const page = await openChat(host);
    const notes = "Gowning SOP\nStep 1: wash hands\nStep 2: wear gloves";
    const chip = await attach(page, host, "gowning.txt", new TextEncoder().encode(notes));
    expect(await chip.locator("span").allTextContents()).toEqual(["gowning.txt"]);

    await ask(page, "Which step covers gloves?");
    const answer = page.locator(".chat-answer").last();
    await expect.poll(() => answer.getAttribute("data-state"), { timeout: 15_000 }).toBe("ok");
    expect((await answer.locator(".md").textContent())?.trim()).toBe("Gloves are in step 2.");
    expect(await providerCallsAsking("Which step covers gloves?")).toEqual([
      expect.stringContaining(JSON.stringify(`Which step covers gloves?\n\nAttached document "gowning.txt":\n${notes}`).slice(1, -1)),
    ]);

    await page.getByRole("button", { name: "Remove gowning.txt" }).click();
    expect(await chip.count()).toBe(0);
    // The answer itself can be had as a Word document, built in the preview dock.
    await answer.getByRole("button", { name: "Download as Word" }).click();
    await page.locator('aside[aria-label="File preview"]').waitFor();
  }, 60_000);

  it("sends a PDF's text with the question, read page by page", async () => {
    await companyServer().control("PUT", "ai-provider", { answer: { pieces: ["Two pages."] } });
    const host = new FakeHost();
    const page = await openChat(host);
    await attach(page, host, "plan.pdf", pdfBytes({ pages: 2 }));
    await ask(page, "How many pages?");
    await expect.poll(() => page.locator(".chat-answer").last().getAttribute("data-state"), { timeout: 15_000 }).toBe("ok");
    expect(await providerCallsAsking("How many pages?")).toEqual([
      expect.stringContaining(JSON.stringify('How many pages?\n\nAttached document "plan.pdf":\nPage 1\n\nPage 2').slice(1, -1)),
    ]);
  }, 60_000);
});
