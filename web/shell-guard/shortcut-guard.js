// Injected by the host into every page at document start. Cancels the browser's own action for the
// key combinations below and for the context menu, and does nothing else. A combination matches only
// with exactly its modifiers: Ctrl+Alt+S is not Ctrl+S. Shift+Tab stays free for moving focus.
(() => {
  "use strict";
  const BLOCKED = new Set([
    "ctrl+s", "ctrl+shift+s", "f12", "ctrl+shift+j", "ctrl+shift+c",
    "f3", "ctrl+f", "ctrl+g", "ctrl+shift+g",
    "f7",
    "ctrl+shift+i",
    "ctrl+j",
    "f5", "ctrl+f5", "shift+f5", "ctrl+r", "ctrl+shift+r",
    "ctrl+u",
    "ctrl+o",
    "ctrl+p", "ctrl+shift+p",
  ]);

  function combination(event) {
    const parts = [];
    if (event.altKey) parts.push("alt");
    if (event.ctrlKey) parts.push("ctrl");
    if (event.metaKey) parts.push("meta");
    if (event.shiftKey) parts.push("shift");
    parts.push(String(event.key).toLowerCase());
    return parts.join("+");
  }

  window.addEventListener(
    "keydown",
    (event) => {
      if (BLOCKED.has(combination(event))) event.preventDefault();
    },
    true,
  );
  window.addEventListener("contextmenu", (event) => event.preventDefault(), true);
})();
