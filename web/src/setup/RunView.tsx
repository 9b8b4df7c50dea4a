import type { RunProgress } from "./run-progress";
import { RUN_STATUS_TEXTS, SETUP_TEXTS } from "./setup-texts";

/** The steps of one provisioning run with what each is doing. */
export function RunView({ run }: { run: RunProgress }) {
  return (
    <section className="setup-run" aria-label={SETUP_TEXTS.progress}>
      <p role="status" className="setup-run-count">
        {SETUP_TEXTS.progressCount(run.done, run.total)}
      </p>
      <progress max={run.total} value={run.done} />
      <ol className="setup-run-steps">
        {run.rows.map((row) => (
          <li key={row.step} data-run-step={row.step} data-status={row.status}>
            <span className="setup-run-title">{row.title}</span>
            <span className="setup-run-status">{RUN_STATUS_TEXTS[row.status]}</span>
            {row.detail !== null && <span className="setup-run-detail">{row.detail}</span>}
          </li>
        ))}
      </ol>
    </section>
  );
}
