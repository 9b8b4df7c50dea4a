import { useMemo, useState } from "react";
import type { ServerClient } from "../server/server-client";
import { adminApi } from "./admin-api";
import { BudgetsSection } from "./BudgetsSection";
import { ModelsSection } from "./ModelsSection";
import { BUILT_SECTIONS, SECTIONS, type SectionName } from "./sections";
import { UsersSection } from "./UsersSection";

interface AdminScreenProps {
  server: ServerClient;
  /** The signed-in administrator's own id. */
  selfId: string;
}

/** "Admin Settings": the side list of sections and the open section. */
export function AdminScreen({ server, selfId }: AdminScreenProps) {
  const [open, setOpen] = useState<SectionName>("home");
  const api = useMemo(() => adminApi(server), [server]);
  const label = SECTIONS.find((section) => section.name === open)!.label;
  return (
    <section className="admin" data-screen="admin">
      <nav aria-label="Admin sections" className="admin-sections">
        {SECTIONS.map((section) => (
          <button key={section.name} type="button" aria-current={section.name === open ? "page" : undefined} onClick={() => setOpen(section.name)}>
            {section.label}
          </button>
        ))}
      </nav>
      <div className="admin-section">
        <h2>{label}</h2>
        {open === "home" && <p>Choose a section to manage users, AI providers and keys, and the company's token limits.</p>}
        {open === "users" && <UsersSection server={server} api={api} selfId={selfId} />}
        {open === "models" && <ModelsSection server={server} api={api} />}
        {open === "budgets" && <BudgetsSection server={server} api={api} />}
        {!BUILT_SECTIONS.has(open) && <p data-section={open}>{label} is not part of this version of the page yet.</p>}
      </div>
    </section>
  );
}
