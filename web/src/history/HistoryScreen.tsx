import { useCallback, useState, type FormEvent } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { handOverChatDraft } from "../app/chat-draft";
import { openPreview } from "../app/preview-request";
import { groupByDay, readPrompts, readUploads, type PromptEntry, type UploadEntry } from "./history";
import { HISTORY_TEXTS as T, dateAndTime, timeOfDay } from "./history-texts";
import { useHistoryList, type HistoryList } from "./use-history-list";

/** The user's own prompts by day and uploads, both searchable; a prompt can go back into the chat box. */
export function HistoryScreen() {
  const { server, store } = useAppServices();
  const userId = useAppState((state) => state.profile?.id ?? null);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");

  const client = server.current();
  const promptReader = useCallback(
    (page: number, text: string) => readPrompts(client!, userId!, page, text),
    [client, userId],
  );
  const uploadReader = useCallback(
    (page: number, text: string) => readUploads(client!, userId!, page, text),
    [client, userId],
  );
  const ready = client !== null && userId !== null;
  const prompts = useHistoryList<PromptEntry>(ready ? promptReader : null, search);
  const uploads = useHistoryList<UploadEntry>(ready ? uploadReader : null, search);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setSearch(typed.trim());
  };

  const preview = (upload: UploadEntry) =>
    openPreview(store, { kind: "upload", key: `upload:${upload.id}`, upload: { ...upload } });

  return (
    <section className="history" data-screen="history">
      <h2>{T.title}</h2>
      <p>{T.intro}</p>
      <form role="search" onSubmit={submit}>
        <input
          type="search"
          name="history-search"
          aria-label={T.search}
          placeholder={T.search}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
        <button type="submit">{T.searchButton}</button>
      </form>
      <section className="history-prompts" aria-label={T.prompts}>
        <h3>{T.prompts}</h3>
        <ListState list={prompts} empty={search ? T.noMatchingPrompts : T.noPrompts} />
        {groupByDay(prompts.entries ?? []).map((day) => (
          <section key={day.day} className="history-day" data-day={day.day}>
            <h4>{day.label}</h4>
            <ul>
              {day.prompts.map((entry) => (
                <li key={entry.id} className="history-prompt">
                  <time dateTime={entry.createdAt}>{timeOfDay(entry.createdAt)}</time>
                  <p className="prompt-text">{entry.prompt}</p>
                  <button type="button" onClick={() => handOverChatDraft(store, entry.prompt)}>
                    {T.askAgain}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ))}
        {prompts.more && (
          <button type="button" disabled={prompts.busy} onClick={prompts.showMore}>
            {T.olderPrompts}
          </button>
        )}
      </section>
      <section className="history-uploads" aria-label={T.uploads}>
        <h3>{T.uploads}</h3>
        <ListState list={uploads} empty={search ? T.noMatchingUploads : T.noUploads} />
        <ul>
          {(uploads.entries ?? []).map((entry) => (
            <li key={entry.id} className="history-upload">
              <strong className="file-name">{entry.fileName}</strong>
              <time dateTime={entry.createdAt}>{dateAndTime(entry.createdAt)}</time>
              {entry.reason && (
                <p>
                  {T.reason}: {entry.reason}
                </p>
              )}
              {entry.description && (
                <p>
                  {T.description}: {entry.description}
                </p>
              )}
              <button type="button" onClick={() => preview(entry)}>
                {T.preview}
              </button>
            </li>
          ))}
        </ul>
        {uploads.more && (
          <button type="button" disabled={uploads.busy} onClick={uploads.showMore}>
            {T.moreUploads}
          </button>
        )}
      </section>
    </section>
  );
}

function ListState<E>({ list, empty }: { list: HistoryList<E>; empty: string }) {
  if (list.message)
    return (
      <p className="message" role="alert">
        {list.message}
      </p>
    );
  if (list.entries === null) return <p role="status">{T.loading}</p>;
  return list.entries.length === 0 ? <p className="empty">{empty}</p> : null;
}
