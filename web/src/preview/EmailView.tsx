import { EMAIL_NOTE } from "./texts";

export function EmailView({ subject, body, date }: { subject: string; body: string; date: string }) {
  return (
    <div className="preview-email">
      <dl>
        <dt>Subject</dt>
        <dd>{subject}</dd>
        <dt>Date</dt>
        <dd>{date}</dd>
      </dl>
      <pre>{body}</pre>
      <p className="preview-note">{EMAIL_NOTE}</p>
    </div>
  );
}
