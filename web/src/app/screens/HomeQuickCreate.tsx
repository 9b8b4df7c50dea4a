import { useEffect, useState } from "react";
import { readDomainExports } from "../../admin/admin-reads";
import { allowedKinds } from "../../exports/quick-create";
import { QuickCreate } from "../../exports/QuickCreate";
import { useAppServices, useAppState } from "../app-context";
import { startChatWith } from "../chat-draft";
import { isAdminRole } from "../routes";

/** Quick Create on the home screen: the chosen domain's allowed kinds in, a new chat with the request out. */
export function HomeQuickCreate() {
  const { store, server } = useAppServices();
  const role = useAppState((state) => state.profile?.role);
  const domainId = useAppState((state) => state.chat.domainId ?? state.profile?.domainId ?? null);
  const [policies, setPolicies] = useState<Map<string, string[]> | null>(null);

  useEffect(() => {
    const client = server.current();
    if (!client) return;
    let live = true;
    // Without the policies the built-in catalogue stands; the server still checks every file request.
    readDomainExports(client).then(
      (read) => live && setPolicies(read),
      () => live && setPolicies(new Map()),
    );
    return () => {
      live = false;
    };
  }, [server]);

  if (policies === null) return null;
  return (
    <QuickCreate
      allowed={allowedKinds(domainId === null ? undefined : policies.get(domainId))}
      isAdmin={isAdminRole(role)}
      hasDomain={domainId !== null}
      onStart={(start) => startChatWith(store, start.prompt, { mode: start.mode, fileRequest: true })}
    />
  );
}
