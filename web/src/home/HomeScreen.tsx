import { useEffect, useState, type ReactNode } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { errorMessage } from "../host/app-error";
import { readNotices, readUsageToday, type AdminNotice, type UsageToday } from "./home";
import { HOME_TEXTS as T } from "./home-texts";

type Loaded<V> = { value: V } | { message: string } | null;

/** Reads once per mount; a failure becomes the message shown in place of the value. */
function useLoaded<V>(load: (() => Promise<V>) | null): Loaded<V> {
  const [loaded, setLoaded] = useState<Loaded<V>>(null);
  useEffect(() => {
    if (!load) return;
    let current = true;
    load().then(
      (value) => current && setLoaded({ value }),
      (failure: unknown) => current && setLoaded({ message: errorMessage(failure) }),
    );
    return () => {
      current = false;
    };
  }, [load]);
  return loaded;
}

/** The signed-in user's start: a welcome, today's tokens, Quick Create and the administrators' notices. */
export function HomeScreen({ quickCreate }: { quickCreate?: ReactNode }) {
  const { server } = useAppServices();
  const name = useAppState((state) => state.profile?.displayName ?? "");
  const domainId = useAppState((state) => state.profile?.domainId ?? null);
  const client = server.current();
  const [loaders] = useState(() =>
    client
      ? { usage: () => readUsageToday(client), notices: () => readNotices(client, domainId) }
      : { usage: null, notices: null },
  );
  const usage = useLoaded<UsageToday | null>(loaders.usage);
  const notices = useLoaded<AdminNotice[]>(loaders.notices);

  return (
    <section className="home" data-screen="home">
      <h2>{T.welcome(name)}</h2>
      <section className="usage-card" aria-label={T.usage}>
        <h3>{T.usage}</h3>
        {usage === null ? (
          <p role="status">{T.loading}</p>
        ) : "message" in usage ? (
          <p className="message">{usage.message}</p>
        ) : usage.value === null ? (
          <p className="message">{T.usageUnavailable}</p>
        ) : (
          <>
            <p className="tokens-left">{T.tokensLeft(usage.value.tokensLeft)}</p>
            <p className="tokens-used">{T.used(usage.value.usedTokens, usage.value.limitTokens)}</p>
            <p className="muted">{T.resets}</p>
          </>
        )}
      </section>
      {quickCreate}
      {notices !== null && "message" in notices && <p className="message">{notices.message}</p>}
      {notices !== null &&
        "value" in notices &&
        notices.value.map((notice) => (
          <section key={notice.id} className="admin-notice" aria-label={T.notice}>
            <h3>{T.notice}</h3>
            <strong>{notice.title}</strong>
            <p className="notice-body">{notice.body}</p>
          </section>
        ))}
    </section>
  );
}
