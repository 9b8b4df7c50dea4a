import { useState, type FormEvent } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { errorMessage } from "../host/app-error";
import { acceptNotices } from "./accept-notices";
import { NOTICE_TEXTS as T } from "./notice-texts";

/** The company notice and, for administrators, the end-user agreement, both accepted before the application opens. */
export function NoticeScreen() {
  const { server, signIn, session } = useAppServices();
  const company = useAppState((state) => state.branding.companyName);
  const profileId = useAppState((state) => state.profile?.id ?? null);
  const needsNotice = useAppState((state) => state.needsNotice);
  const needsEula = useAppState((state) => state.needsEula);
  const [noticeTicked, setNoticeTicked] = useState(false);
  const [eulaTicked, setEulaTicked] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const ready = (!needsNotice || noticeTicked) && (!needsEula || eulaTicked);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const client = server.current();
    if (!ready || !client || !profileId) return;
    setBusy(true);
    setMessage(null);
    try {
      await acceptNotices(client, profileId, { needsNotice, needsEula });
      await signIn.enterApplication();
    } catch (failure) {
      setMessage(errorMessage(failure));
      setBusy(false);
    }
  };

  return (
    <main className="notice-screen" data-screen="notice">
      <form onSubmit={(event) => void submit(event)}>
        <h1>{T.title}</h1>
        {needsNotice && (
          <section aria-labelledby="notice-heading">
            <h2 id="notice-heading">{T.noticeHeading}</h2>
            <p>{T.notice(company)}</p>
            <label>
              <input type="checkbox" name="notice" checked={noticeTicked} onChange={(e) => setNoticeTicked(e.target.checked)} />
              {T.acceptNotice}
            </label>
          </section>
        )}
        {needsEula && (
          <section aria-labelledby="eula-heading">
            <h2 id="eula-heading">{T.eulaHeading}</h2>
            <p>{T.eula}</p>
            <label>
              <input type="checkbox" name="eula" checked={eulaTicked} onChange={(e) => setEulaTicked(e.target.checked)} />
              {T.acceptEula}
            </label>
          </section>
        )}
        {message && (
          <p className="message" role="alert">
            {message}
          </p>
        )}
        <div className="notice-actions">
          <button type="submit" disabled={!ready || busy}>
            {T.continue}
          </button>
          <button type="button" onClick={() => void session.signOut({ message: null, event: "logout" })}>
            {T.signOut}
          </button>
        </div>
      </form>
    </main>
  );
}
