import type { ReactNode } from "react";
import { panelId, TabList, tabId } from "../ui/TabList";

interface IndexTabsProps {
  label: string;
  idPrefix: string;
  labels: string[];
  selected: number;
  onSelect(index: number): void;
  /** The selected item's view. */
  children: ReactNode;
}

/** Tabs over a list shown one item at a time (sheets, picture formats); no tabs when the list holds one item. */
export function IndexTabs({ label, idPrefix, labels, selected, onSelect, children }: IndexTabsProps) {
  if (labels.length < 2) return <>{children}</>;
  const name = String(selected);
  return (
    <>
      <TabList
        label={label}
        idPrefix={idPrefix}
        tabs={labels.map((tabLabel, index) => ({ name: String(index), label: tabLabel }))}
        selected={name}
        onSelect={(tab) => onSelect(Number(tab))}
      />
      <div role="tabpanel" id={panelId(idPrefix, name)} aria-labelledby={tabId(idPrefix, name)}>
        {children}
      </div>
    </>
  );
}
