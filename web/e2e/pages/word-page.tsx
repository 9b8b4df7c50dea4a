import { createRoot } from "react-dom/client";
import { WordView } from "../../src/preview/office/WordView";

// The Word view alone, for the Chromium tests: the test hands the file in as base64 through `__showWord`.
const root = createRoot(document.getElementById("root")!);
(window as unknown as { __showWord(base64: string): void }).__showWord = (base64) => {
  const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
  root.render(<WordView bytes={bytes} />);
};
document.body.dataset.ready = "true";
