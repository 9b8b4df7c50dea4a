import { memo } from "react";
import { answerFailureMessage, SCREEN_TEXTS } from "./chat-texts";
import type { AnswerTurn } from "./conversation";
import { MarkdownText } from "./MarkdownText";
import type { RefusalView } from "./refusal";

export interface AnswerActions {
  /** Asks the refused question again in the suggested domain. */
  askIn(domainId: string, question: string): void;
  /** Puts an example question into the question box. */
  useExample(text: string): void;
  /** Shows the file built from the answer (its described file, else a Word document of its text). */
  preview(answer: AnswerTurn): void;
}

const titleOf = (description: Record<string, unknown>) =>
  typeof description.title === "string" && description.title.trim() !== "" ? description.title.trim() : null;

interface AnswerViewProps {
  answer: AnswerTurn;
  /** The question this answers. */
  question: string;
  refusal: RefusalView | null;
  actions: AnswerActions;
}

/** One answer: its text as it streams in, its notices, and a refusal or a failure in the chat's own words. */
export const AnswerView = memo(function AnswerView({ answer, question, refusal, actions }: AnswerViewProps) {
  const streaming = answer.state === "streaming";
  return (
    <article className="chat-answer" data-state={answer.state} aria-busy={streaming}>
      {answer.text !== "" && <MarkdownText text={answer.text} final={!streaming} />}
      {answer.notices.map((notice, index) => (
        <div key={index} className="chat-notice" data-kind={notice.kind}>
          <MarkdownText text={notice.text} final />
        </div>
      ))}
      {refusal && <RefusalBlock refusal={refusal} onAskIn={(domainId) => actions.askIn(domainId, question)} onExample={actions.useExample} />}
      {answer.errorCode !== null && (
        <p className="chat-error" role="alert">
          {answerFailureMessage(answer.errorCode)}
        </p>
      )}
      {answer.state === "stopped" && <p className="chat-stopped">{SCREEN_TEXTS.stopped}</p>}
      {(answer.state === "ok" || answer.state === "stopped") && answer.text !== "" && (
        <FileActions answer={answer} onPreview={() => actions.preview(answer)} />
      )}
    </article>
  );
});

function FileActions({ answer, onPreview }: { answer: AnswerTurn; onPreview(): void }) {
  const title = answer.exportJson && (titleOf(answer.exportJson) ?? SCREEN_TEXTS.answerFile);
  return (
    <div className="chat-answer-actions">
      {title ? (
        <button type="button" className="chat-file-chip" aria-label={SCREEN_TEXTS.openFile(title)} onClick={onPreview}>
          {title}
        </button>
      ) : (
        <button type="button" onClick={onPreview}>
          {SCREEN_TEXTS.downloadWord}
        </button>
      )}
    </div>
  );
}

interface RefusalBlockProps {
  refusal: RefusalView;
  onAskIn(domainId: string): void;
  onExample(text: string): void;
}

function RefusalBlock({ refusal, onAskIn, onExample }: RefusalBlockProps) {
  const suggested = refusal.suggestedDomain;
  return (
    <div className="chat-refusal" data-decision={refusal.decision} role="status">
      <MarkdownText text={refusal.message} final />
      {suggested && (
        <button type="button" onClick={() => onAskIn(suggested.id)}>
          {SCREEN_TEXTS.askIn(suggested.name)}
        </button>
      )}
      {refusal.examples.length > 0 && (
        <div className="chat-examples">
          <span>{SCREEN_TEXTS.examples}</span>
          {refusal.examples.map((example, index) => (
            <button key={index} type="button" onClick={() => onExample(example)}>
              {example}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
