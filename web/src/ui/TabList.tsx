import { useRef, type KeyboardEvent } from "react";
import { tabForKey } from "../lib/tab-keys";

export interface Tab<T extends string> {
  name: T;
  label: string;
}

interface TabListProps<T extends string> {
  label: string;
  /** Prefix of the ids of the tabs and of their panels (`<prefix>-tab-<name>`, `<prefix>-panel-<name>`). */
  idPrefix: string;
  tabs: readonly Tab<T>[];
  selected: T;
  onSelect(name: T): void;
}

export const tabId = (prefix: string, name: string) => `${prefix}-tab-${name}`;
export const panelId = (prefix: string, name: string) => `${prefix}-panel-${name}`;

/** A row of tabs: one stop for Tab, arrow keys (wrapping), Home and End select and focus a tab. */
export function TabList<T extends string>({ label, idPrefix, tabs, selected, onSelect }: TabListProps<T>) {
  const row = useRef<HTMLDivElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = tabs.findIndex((tab) => tab.name === selected);
    const next = tabForKey(event.key, index, tabs.length);
    if (next === null) return;
    event.preventDefault();
    const tab = tabs[next]!;
    onSelect(tab.name);
    row.current?.querySelector<HTMLElement>(`#${tabId(idPrefix, tab.name)}`)?.focus();
  };
  return (
    <div ref={row} role="tablist" aria-label={label} className="tab-list" onKeyDown={onKeyDown}>
      {tabs.map((tab) => (
        <button
          key={tab.name}
          type="button"
          role="tab"
          id={tabId(idPrefix, tab.name)}
          aria-selected={tab.name === selected}
          aria-controls={panelId(idPrefix, tab.name)}
          tabIndex={tab.name === selected ? 0 : -1}
          data-tab={tab.name}
          onClick={() => onSelect(tab.name)}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}
