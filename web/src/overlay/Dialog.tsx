import { useLayoutEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { FOCUSABLE, pushDialog } from "./dialog-stack";
import { overlayRoot } from "./overlay-root";

interface DialogProps {
  label: string;
  onClose: () => void;
  children: ReactNode;
}

/** A modal dialog in the overlay layer; Escape closes it and focus stays inside until it closes. */
export function Dialog({ label, onClose, children }: DialogProps) {
  const layer = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  }, [onClose]);
  useLayoutEffect(() => {
    const element = layer.current;
    if (!element) return undefined;
    const pop = pushDialog(element, () => close.current());
    element.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return pop;
  }, []);
  return createPortal(
    <div ref={layer} className="dialog-layer">
      <div role="dialog" aria-modal="true" aria-label={label} className="dialog">
        {children}
      </div>
    </div>,
    overlayRoot(document),
  );
}
