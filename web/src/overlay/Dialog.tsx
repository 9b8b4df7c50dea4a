import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { FOCUSABLE } from "./layer-stack";
import { overlayRoot } from "./overlay-root";
import { useLayer } from "./use-layer";

interface DialogProps {
  label: string;
  onClose: () => void;
  children: ReactNode;
}

const focusFirst = (element: HTMLElement) => element.querySelector<HTMLElement>(FOCUSABLE)?.focus();

/** A modal dialog in the overlay layer; Escape closes it and focus stays inside until it closes. */
export function Dialog({ label, onClose, children }: DialogProps) {
  const layer = useRef<HTMLDivElement>(null);
  useLayer(layer, "dialog", onClose, true, focusFirst);
  return createPortal(
    <div ref={layer} className="dialog-layer">
      <div role="dialog" aria-modal="true" aria-label={label} className="dialog">
        {children}
      </div>
    </div>,
    overlayRoot(document),
  );
}
