import { useMemo, useState } from "react";
import type { ServerClient } from "../server/server-client";
import { ActivitySection } from "./ActivitySection";
import { adminApi } from "./admin-api";
import { hostCommands, type AdminHost } from "./admin-host";
import { BrandingSection } from "./BrandingSection";
import { BudgetsSection } from "./BudgetsSection";
import { DataSection } from "./DataSection";
import { ModelsSection } from "./ModelsSection";
import { NotificationsSection } from "./NotificationsSection";
import { recordsApi } from "./records-api";
import { SECTIONS, type SectionName } from "./sections";
import { SecuritySection } from "./SecuritySection";
import { SystemSection } from "./SystemSection";
import { UsersSection } from "./UsersSection";

interface AdminScreenProps {
  server: ServerClient;
  /** The signed-in administrator's own id. */
  selfId: string;
  /** The host commands the sections use; the app's own unless a test gives others. */
  host?: AdminHost;
}

/** "Admin Settings": the side list of sections and the open section. */
export function AdminScreen({ server, selfId, host = hostCommands }: AdminScreenProps) {
  const [open, setOpen] = useState<SectionName>("home");
  const api = useMemo(() => adminApi(server), [server]);
  const records = useMemo(() => recordsApi(server), [server]);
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
        {open === "home" && <p>Choose a section to manage users, AI providers and keys, token limits, records, branding, security and updates.</p>}
        {open === "users" && <UsersSection server={server} api={api} selfId={selfId} />}
        {open === "models" && <ModelsSection server={server} api={api} />}
        {open === "budgets" && <BudgetsSection server={server} api={api} />}
        {open === "activity" && <ActivitySection server={server} api={api} host={host} />}
        {open === "notifications" && <NotificationsSection server={server} records={records} desktop={host.desktopNotifications} arrivals={host.onNotificationArrived} />}
        {open === "branding" && <BrandingSection server={server} records={records} />}
        {open === "data" && <DataSection server={server} api={api} records={records} host={host} />}
        {open === "security" && <SecuritySection server={server} api={api} records={records} host={host} />}
        {open === "system" && <SystemSection server={server} records={records} host={host} />}
      </div>
    </section>
  );
}

