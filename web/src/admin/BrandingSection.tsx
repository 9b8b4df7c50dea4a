import { useCallback, useState, type FormEvent } from "react";
import { errorCode } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import { ReasonDialog } from "./ReasonDialog";
import type { RecordsApi } from "./records-api";
import { readBrandingRow } from "./records-reads";
import { useAction } from "./use-action";
import { useLoad } from "./use-load";

export const NO_EARLIER_BRANDING = "There is no earlier branding to go back to.";

type LogoChoice = "keep" | "upload" | "builtIn";
const LOGO_CHOICES: Record<LogoChoice, string> = {
  keep: "Keep the current logo",
  upload: "Upload a new logo",
  builtIn: "Use the Corvane AI App logo",
};

/** The company name, the application's display name and the logo every PC shows; changes reach them at once. */
export function BrandingSection({ server, records }: { server: ServerClient; records: RecordsApi }) {
  const branding = useLoad(useCallback(() => readBrandingRow(server), [server]));
  const [reverting, setReverting] = useState(false);
  const { status, setStatus, act } = useAction(() => branding.reload());
  return (
    <section data-section="branding" aria-label="Branding">
      {status && <p role="status">{status}</p>}
      {branding.error && <p role="alert">{branding.error}</p>}
      {branding.value && (
        <BrandingForm key={`${branding.value.app_display_name}|${branding.value.company_name}|${branding.value.logo_version}`}
          companyName={branding.value.company_name} appDisplayName={branding.value.app_display_name}
          onApply={(company, display, choice, file) => act(async () => {
            const logoVersion = choice === "builtIn" ? 0
              : choice === "keep" ? branding.value!.logo_version
              : await records.uploadLogo(new Uint8Array(await file!.arrayBuffer()));
            await records.applyBranding(display, company, logoVersion);
            return "The branding was applied. Every signed-in PC shows it now.";
          })} />
      )}
      <button type="button" onClick={() => setReverting(true)}>Go back to the earlier branding</button>
      {reverting && (
        <ReasonDialog title="Go back to the earlier branding?" confirmLabel="Go back"
          onConfirm={async (reason) => {
            try {
              await records.revertBranding(reason);
              setStatus("The earlier branding is back.");
            } catch (failure) {
              if (errorCode(failure) !== "NOT_FOUND") throw failure;
              setStatus(NO_EARLIER_BRANDING);
            }
            branding.reload();
          }}
          onClose={() => setReverting(false)} />
      )}
    </section>
  );
}

interface BrandingFormProps {
  companyName: string;
  appDisplayName: string;
  onApply(companyName: string, appDisplayName: string, choice: LogoChoice, file: File | null): Promise<boolean>;
}

function BrandingForm({ companyName, appDisplayName, onApply }: BrandingFormProps) {
  const [company, setCompany] = useState(companyName);
  const [display, setDisplay] = useState(appDisplayName);
  const [choice, setChoice] = useState<LogoChoice>("keep");
  const [file, setFile] = useState<File | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (choice === "upload" && !file) return setProblem("Choose a PNG file for the logo.");
    setProblem(null);
    void onApply(company, display, choice, file);
  };
  return (
    <form aria-label="Branding" onSubmit={submit}>
      <label>Company name<input name="companyName" value={company} onChange={(e) => setCompany(e.target.value)} /></label>
      <label>App display name<input name="appDisplayName" value={display} onChange={(e) => setDisplay(e.target.value)} /></label>
      <fieldset>
        <legend>Logo</legend>
        {(Object.keys(LOGO_CHOICES) as LogoChoice[]).map((c) => (
          <label key={c}><input type="radio" name="logo" value={c} checked={choice === c} onChange={() => setChoice(c)} />{LOGO_CHOICES[c]}</label>
        ))}
        {choice === "upload" && (
          <label>PNG file, at least 512 by 512 pixels, at most 2 MB
            <input type="file" name="logoFile" accept="image/png" onChange={(e) => setFile(e.target.files?.[0] ?? null)} />
          </label>
        )}
      </fieldset>
      {problem && <p role="alert">{problem}</p>}
      <button type="submit">Apply branding</button>
    </form>
  );
}
