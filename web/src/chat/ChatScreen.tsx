import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { takeChatDraft, takeChatStart } from "../app/chat-draft";
import { openPreview } from "../app/preview-request";
import { messageOfCode } from "../host/error-codes";
import { AnswerView, type AnswerActions } from "./AnswerView";
import { attachmentOf, uploadPreviewOf, type UploadedAttachment } from "./attachments";
import { createChatFlow } from "./chat-flow";
import { LIMITS } from "./chat-request";
import { RecentPrompts } from "./RecentPrompts";
import { SCREEN_TEXTS } from "./chat-texts";
import { continuable, type AnswerTurn, type Attachment } from "./conversation";
import { domainGroups, loadDomains } from "./domain-list";
import type { Domain } from "./domains";
import { presentRefusal, refusalContextAt } from "./refusal";
import { serverChatTransport } from "./server-transport";

const ATTACH_REFUSALS = { too_many: SCREEN_TEXTS.tooManyFiles, too_large: SCREEN_TEXTS.filesTooLarge, none: null };

interface DomainList {
  state: "loading" | "loaded" | "failed";
  domains: Domain[];
}

export interface ChatScreenProps {
  /** Opens the upload dialog; each confirmed upload comes back through `onUploaded`. */
  attachFile?(onUploaded: (file: UploadedAttachment) => void): void;
  /** The user's latest prompts for the rail beside the chat, newest first. */
  recentPrompts?(): Promise<string[]>;
}

/**
 * The chat: a domain to ask in, the conversation with its answers as they stream in, the files that go with its
 * questions, and the question box.
 */
export function ChatScreen({ attachFile, recentPrompts }: ChatScreenProps) {
  const { store, server } = useAppServices();
  const conversation = useAppState((state) => state.chat);
  const ownDomain = useAppState((state) => state.profile?.domainId ?? null);
  const handedDraft = useAppState((state) => state.chatDraft);
  const handedStart = useAppState((state) => state.chatStart);
  const [list, setList] = useState<DomainList>({ state: "loading", domains: [] });
  const domains = useRef(list.domains);
  domains.current = list.domains;
  const flow = useMemo(() => {
    const previewAnswer = (answer: AnswerTurn) => {
      const chat = store.get().chat;
      const domainId = chat.domainId ?? store.get().profile?.domainId ?? "";
      openPreview(store, {
        kind: "answer",
        key: `answer:${answer.promptId ?? `${chat.id}:${chat.turns.indexOf(answer)}`}`,
        promptId: answer.promptId,
        exportJson: answer.exportJson,
        answerText: answer.text,
        domainName: domains.current.find((domain) => domain.id === domainId)?.name ?? domainId,
      });
    };
    return {
      previewAnswer,
      ...createChatFlow(
        { get: () => store.get().chat, set: (chat) => store.set({ chat }) },
        () => {
          const client = server.current();
          return client ? serverChatTransport(client) : null;
        },
        previewAnswer,
      ),
    };
  }, [store, server]);
  const [draft, setDraft] = useState("");
  const [hint, setHint] = useState<string | null>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const log = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const client = server.current();
    if (!client) return;
    let live = true;
    loadDomains(client).then(
      (domains) => live && setList({ state: "loaded", domains }),
      () => live && setList({ state: "failed", domains: [] }),
    );
    return () => {
      live = false;
    };
  }, [server]);

  useEffect(() => {
    if (handedDraft === null) return;
    const taken = takeChatDraft(store);
    if (taken !== null) setDraft(taken);
  }, [handedDraft, store]);

  useEffect(() => {
    if (handedStart === null) return;
    const taken = takeChatStart(store);
    if (taken !== null) void flow.start(taken.prompt, taken.start);
  }, [handedStart, store, flow]);

  const streaming = conversation.running !== null;
  useLayoutEffect(() => {
    const element = log.current;
    if (element && streaming) element.scrollTop = element.scrollHeight;
  }, [conversation.turns, streaming]);

  const current = conversation.domainId ?? ownDomain;
  const actions = useMemo<AnswerActions>(
    () => ({
      askIn: (domainId, question) => void flow.askIn(domainId, question),
      useExample: (text) => {
        setDraft(text);
        box.current?.focus();
      },
      preview: flow.previewAnswer,
    }),
    [flow],
  );

  const onUploaded = (file: UploadedAttachment) => {
    const attachment = attachmentOf(file);
    if (attachment === null) setHint(SCREEN_TEXTS.unreadableFile);
    else setHint(ATTACH_REFUSALS[flow.attach(attachment) ?? "none"]);
  };
  const previewAttachment = (attachment: Attachment) => {
    const upload = uploadPreviewOf(attachment.upload);
    if (upload) openPreview(store, { kind: "upload", key: `upload:${attachment.uploadId}`, upload: { ...attachment.upload, ...upload } });
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (streaming || draft.trim() === "") return;
    if (current === null) {
      setHint(SCREEN_TEXTS.chooseDomainFirst);
      return;
    }
    setHint(null);
    setDraft("");
    void flow.send(draft);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) submit(event);
  };

  const groups = domainGroups(list.domains);
  const listed = groups.some((group) => group.domains.some((domain) => domain.id === current));
  return (
    <section className="chat" data-screen="chat">
      <div className="chat-bar">
        <label>
          {SCREEN_TEXTS.domain}
          <select
            value={current ?? ""}
            disabled={streaming}
            onChange={(event) => {
              setHint(null);
              flow.chooseDomain(event.target.value === "" ? null : event.target.value);
            }}
          >
            {current === null && <option value="">{SCREEN_TEXTS.chooseDomain}</option>}
            {current !== null && !listed && <option value={current}>{current}</option>}
            {groups.map((group) => (
              <optgroup key={group.name} label={group.name}>
                {group.domains.map((domain) => (
                  <option key={domain.id} value={domain.id}>
                    {domain.name}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
        </label>
        {conversation.mode === "mail" && <span className="chat-mode">{SCREEN_TEXTS.mailMode}</span>}
        <button type="button" onClick={() => {
          setHint(null);
          flow.newChat();
        }}>
          {SCREEN_TEXTS.newChat}
        </button>
      </div>
      {list.state === "failed" && <p className="chat-status">{messageOfCode("LOAD_FAILED")}</p>}
      <div className="chat-log" ref={log} role="log" aria-live="polite">
        {conversation.turns.length === 0 && <p className="chat-empty">{SCREEN_TEXTS.empty}</p>}
        {conversation.turns.map((turn, index) =>
          turn.role === "user" ? (
            <p key={index} className="chat-question">
              {turn.text}
            </p>
          ) : (
            <AnswerView
              key={index}
              answer={turn}
              question={conversation.turns[index - 1]?.text ?? ""}
              refusal={
                turn.refusal &&
                presentRefusal(turn.refusal, refusalContextAt(conversation, index, current ?? undefined, list.domains))
              }
              actions={actions}
            />
          ),
        )}
      </div>
      {conversation.attachments.length > 0 && (
        <ul className="chat-attachments" aria-label={SCREEN_TEXTS.attachments}>
          {conversation.attachments.map((attachment) => (
            <li key={attachment.uploadId} className="chat-attachment" data-kind={attachment.content.kind}>
              <span>{attachment.name}</span>
              {uploadPreviewOf(attachment.upload) && (
                <button type="button" onClick={() => previewAttachment(attachment)}>
                  {SCREEN_TEXTS.preview}
                </button>
              )}
              <button
                type="button"
                aria-label={SCREEN_TEXTS.remove(attachment.name)}
                disabled={streaming}
                onClick={() => flow.detach(attachment.uploadId)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {recentPrompts && (
        <RecentPrompts
          load={recentPrompts}
          refreshKey={conversation.turns.length}
          onPick={(prompt) => {
            setDraft(prompt);
            box.current?.focus();
          }}
        />
      )}
      <form className="chat-box" onSubmit={submit}>
        <textarea
          ref={box}
          aria-label={SCREEN_TEXTS.question}
          placeholder={SCREEN_TEXTS.placeholder}
          maxLength={LIMITS.promptChars}
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="chat-box-actions">
          <span className="chat-count">{SCREEN_TEXTS.count(draft.length, LIMITS.promptChars)}</span>
          {hint && <span className="chat-hint" role="alert">{hint}</span>}
          {attachFile && (
            <button type="button" disabled={streaming} onClick={() => attachFile(onUploaded)}>
              {SCREEN_TEXTS.attach}
            </button>
          )}
          {continuable(conversation) && (
            <button type="button" onClick={() => void flow.continueAnswer()}>
              {SCREEN_TEXTS.continue}
            </button>
          )}
          {streaming ? (
            <button type="button" onClick={() => flow.stop()}>
              {SCREEN_TEXTS.stop}
            </button>
          ) : (
            <button type="submit" disabled={draft.trim() === ""}>
              {SCREEN_TEXTS.send}
            </button>
          )}
        </div>
      </form>
    </section>
  );
}
