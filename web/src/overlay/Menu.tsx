import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeMenu } from "./menu-position";
import { overlayRoot } from "./overlay-root";
import { useLayer } from "./use-layer";

interface MenuProps {
  anchor: HTMLElement;
  label: string;
  onClose: () => void;
  children: ReactNode;
}

/** A menu in the overlay layer under its button; Escape or a press elsewhere closes it. */
export function Menu({ anchor, label, onClose, children }: MenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const place = placeMenu(anchor.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight });
    element.style.top = `${place.top}px`;
    element.style.right = `${place.right}px`;
    element.style.maxWidth = `${place.maxWidth}px`;
    element.style.maxHeight = `${place.maxHeight}px`;
  }, [anchor]);
  useLayer(menu, "menu", onClose);
  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!menu.current?.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener("pointerdown", onPointer);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
    };
  }, [anchor, onClose]);
  return createPortal(
    <div ref={menu} role="menu" aria-label={label} className="menu">
      {children}
    </div>,
    overlayRoot(document),
  );
}
