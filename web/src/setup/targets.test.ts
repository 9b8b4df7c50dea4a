import { describe, expect, it } from "vitest";
import { clientSlugOf, defaultProjectName, newProjectTarget, selfHostedTarget } from "./targets";
import { SETUP_TEXTS } from "./setup-texts";

const KEY = "k".repeat(20);

describe("names derived from the company", () => {
  it.each([
    ["Acme Pharma GmbH", "acme-pharma-gmbh"],
    ["  Ärzte & Söhne  ", "arzte-sohne"],
    ["---", "company"],
    ["X", "company"],
    ["株式会社", "company"],
    [`${"a".repeat(39)} b`, "a".repeat(39)],
  ])("%j gives the client slug %j", (name, slug) => {
    expect(clientSlugOf(name)).toBe(slug);
    expect(slug).toMatch(/^[a-z0-9][a-z0-9-]{1,39}$/);
  });

  it("suggests a project name of at most 256 characters", () => {
    expect(defaultProjectName(" Acme ")).toBe("Acme Corvane AI");
    expect([...defaultProjectName("x".repeat(300))]).toHaveLength(256);
  });
});

describe("targets", () => {
  it.each([
    [" https://db.acme.example/ ", KEY, { ok: true, value: { kind: "self_hosted", serverUrl: "https://db.acme.example", serviceKey: KEY, clientSlug: "acme" } }],
    ["http://db.acme.example", KEY, { ok: false, message: SETUP_TEXTS.serverUrlInvalid }],
    ["db.acme.example", KEY, { ok: false, message: SETUP_TEXTS.serverUrlInvalid }],
    ["https://db.acme.example", "k".repeat(19), { ok: false, message: SETUP_TEXTS.serviceKeyInvalid }],
    ["https://db.acme.example", `${KEY} x`, { ok: false, message: SETUP_TEXTS.serviceKeyInvalid }],
    ["https://db.acme.example", "k".repeat(4_097), { ok: false, message: SETUP_TEXTS.serviceKeyInvalid }],
  ])("a self-hosted server at %j", (url, key, expected) => {
    expect(selfHostedTarget("Acme", url, key)).toEqual(expected);
  });

  it("needs the company's name and a project name without line breaks", () => {
    expect(selfHostedTarget(" ", "https://db.acme.example", KEY)).toEqual({ ok: false, message: SETUP_TEXTS.companyNameRequired });
    expect(newProjectTarget("Acme", "org", "Acme\nAI")).toEqual({ ok: false, message: SETUP_TEXTS.projectNameInvalid });
    expect(newProjectTarget("Acme", "org", " Acme AI ")).toEqual({
      ok: true,
      value: { kind: "supabase_cloud", organizationSlug: "org", projectName: "Acme AI", clientSlug: "acme" },
    });
  });
});
