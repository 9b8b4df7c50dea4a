export const DOCK_MIN_WIDTH = 360;
/** The room the rest of the window keeps beside the dock. */
const MAIN_MIN_WIDTH = 600;
export const DOCK_KEY_STEP = 32;

/** The widest the dock may be in a window of this width: the window less 600 px, but never under 360 px. */
export function widestDock(windowWidth: number): number {
  return Math.max(DOCK_MIN_WIDTH, windowWidth - MAIN_MIN_WIDTH);
}

export function clampDockWidth(width: number, windowWidth: number): number {
  return Math.round(Math.min(Math.max(width, DOCK_MIN_WIDTH), widestDock(windowWidth)));
}

/** Half the window at first; afterwards the width the user left, kept inside the limits. */
export function dockWidthFor(remembered: number | null, windowWidth: number): number {
  return clampDockWidth(remembered ?? windowWidth / 2, windowWidth);
}

/**
 * The width after a key on the separator; null for other keys. The dock lies on the right, so moving the
 * separator left widens it. Home gives the widest dock and End the narrowest.
 */
export function dockWidthForKey(key: string, width: number, windowWidth: number): number | null {
  switch (key) {
    case "ArrowLeft":
      return clampDockWidth(width + DOCK_KEY_STEP, windowWidth);
    case "ArrowRight":
      return clampDockWidth(width - DOCK_KEY_STEP, windowWidth);
    case "Home":
      return widestDock(windowWidth);
    case "End":
      return DOCK_MIN_WIDTH;
    default:
      return null;
  }
}
