import { useLayoutEffect, useRef, type RefObject } from "react";
import { pushLayer, type LayerKind } from "./layer-stack";

/**
 * Keeps the element registered as a layer while it is shown (`active`), so Escape reaches `onClose` only when
 * this is the top layer. `onOpen` runs once the layer is registered, for callers that move focus in.
 */
export function useLayer(
  element: RefObject<HTMLElement | null>,
  kind: LayerKind,
  onClose: () => void,
  active = true,
  onOpen?: (element: HTMLElement) => void,
): void {
  const close = useRef(onClose);
  const open = useRef(onOpen);
  useLayoutEffect(() => {
    close.current = onClose;
    open.current = onOpen;
  }, [onClose, onOpen]);
  useLayoutEffect(() => {
    const current = element.current;
    if (!active || !current) return undefined;
    const pop = pushLayer(current, kind, () => close.current());
    open.current?.(current);
    return pop;
  }, [element, kind, active]);
}
