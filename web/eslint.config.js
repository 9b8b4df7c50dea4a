import { readdirSync } from "node:fs";
import js from "@eslint/js";
import tseslint from "typescript-eslint";

// The page's import rules. `host/` is the only door to the host's transport, `server/` the only code that
// talks to the network, and the feature folders never import each other: what two features share moves to
// `lib/` or is handed in by `app/`.

/** Folders below src/ that are not features: the frame, the two doors and the shared pieces. */
const SHARED_FOLDERS = new Set(["app", "host", "server", "lib", "overlay", "ui", "styles", "assets"]);
/** Folders that lie below the frame and the features and so may import neither. */
const LOWER_FOLDERS = ["host", "server", "lib", "overlay", "ui"];
/** How deep a source file may sit below its folder and still be checked. */
const MAX_DEPTH = 4;

const FOLDERS = readdirSync(new URL("./src", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const FEATURES = FOLDERS.filter((name) => !SHARED_FOLDERS.has(name));

const SOURCES = ["src/**/*.{ts,tsx}"];
const TESTS = ["**/*.test.{ts,tsx}"];

const escape = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const anyOf = (names) => `(${names.map(escape).join("|")})`;

const TRANSPORT = "(^|/)host/transport(\\.ts)?$";
const TRANSPORT_MESSAGE = "Only src/host/ touches the host's transport; call the wrappers of host/commands.ts.";

/** An import that climbs `depth` folders up to src/ and enters one of `folders`. */
function enteringFolder(depth, folders) {
  return `^(\\.\\./){${depth}}${anyOf(folders)}(/|$)`;
}

/**
 * One set of rule options per folder and depth: the import rules' options do not merge across config
 * objects, so every restriction that applies to a file is given in one place.
 */
function importRules(folder, depth) {
  const patterns = [];
  const forbidden = [];
  if (folder !== "host") {
    patterns.push({ regex: TRANSPORT, message: TRANSPORT_MESSAGE });
    forbidden.push(TRANSPORT);
  }
  if (FEATURES.includes(folder)) {
    const others = FEATURES.filter((name) => name !== folder);
    if (others.length > 0) {
      const regex = enteringFolder(depth, others);
      patterns.push({ regex, message: "Features never import each other; share through lib/ or app/." });
      forbidden.push(regex);
    }
  }
  if (LOWER_FOLDERS.includes(folder)) {
    const regex = enteringFolder(depth, ["app", ...FEATURES]);
    patterns.push({ regex, message: `${folder}/ lies below the frame and the features and imports neither.` });
    forbidden.push(regex);
  }
  const dynamicImports = forbidden.map((regex) => ({
    selector: `ImportExpression[source.value=/${regex.replace(/\//g, "\\/")}/]`,
    message: "This dynamic import crosses one of the page's import rules.",
  }));
  return {
    "no-restricted-imports": ["error", { patterns }],
    "no-restricted-syntax": ["error", ...dynamicImports, ...hostGlobalRules(folder)],
  };
}

function hostGlobalRules(folder) {
  if (folder === "host") return [];
  return [
    { selector: "Identifier[name='__CVA_IPC__']", message: TRANSPORT_MESSAGE },
    { selector: "Literal[value='__CVA_IPC__']", message: TRANSPORT_MESSAGE },
  ];
}

const NETWORK_GLOBALS = ["fetch", "XMLHttpRequest", "WebSocket", "EventSource"];
const NETWORK_MESSAGE = "Only src/server/ talks to the network.";

const doorRules = FOLDERS.flatMap((folder) =>
  Array.from({ length: MAX_DEPTH }, (_, index) => ({
    files: [`src/${folder}/${"*/".repeat(index)}*.{ts,tsx}`],
    ignores: TESTS,
    rules: importRules(folder, index + 1),
  })),
);

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { ecmaVersion: 2022, sourceType: "module" },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // Names and keys are checked for control characters on purpose.
      "no-control-regex": "off",
    },
  },
  { files: ["eslint.config.js"], languageOptions: { globals: { URL: "readonly" } } },
  { files: ["shell-guard/**/*.js"], languageOptions: { globals: { window: "readonly" } } },
  {
    files: SOURCES,
    ignores: [...TESTS, "src/server/**"],
    rules: {
      "no-restricted-globals": ["error", ...NETWORK_GLOBALS.map((name) => ({ name, message: NETWORK_MESSAGE }))],
      "no-restricted-properties": [
        "error",
        ...["window", "globalThis", "self"].flatMap((object) =>
          NETWORK_GLOBALS.map((property) => ({ object, property, message: NETWORK_MESSAGE })),
        ),
      ],
    },
  },
  {
    files: ["src/main.tsx"],
    rules: importRules("app", 0),
  },
  ...doorRules,
);
