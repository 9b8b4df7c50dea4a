const EDGE_GAP = 8;
const MIN_MENU_ROOM = 180;

export interface MenuPlacement {
  top: number;
  /** Distance of the menu's right edge from the window's right edge. */
  right: number;
  maxWidth: number;
  maxHeight: number;
}

/** Opens below the button, right-aligned to it, 8 px inside the window and with room for 180 px. */
export function placeMenu(
  button: { bottom: number; right: number },
  window: { width: number; height: number },
): MenuPlacement {
  const top = button.bottom + EDGE_GAP;
  const rightEdge = Math.min(Math.max(button.right, EDGE_GAP + MIN_MENU_ROOM), window.width - EDGE_GAP);
  return {
    top,
    right: window.width - rightEdge,
    maxWidth: rightEdge - EDGE_GAP,
    maxHeight: Math.max(0, window.height - top - EDGE_GAP),
  };
}
