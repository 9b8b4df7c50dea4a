import { useAppState } from "../app/app-context";
import { APP_VERSION } from "../app/version";
import { MAKER_CONTACT } from "./maker-contact";

const T = {
  title: "About",
  version: "Version",
  policies: "Your company's policies",
  idle: "Sign-out after inactivity",
  maxSession: "Longest session",
  copy: "Copying answers",
  uploads: "Uploads",
  contact: "Contact",
  company: "Company",
  website: "Website",
  sales: "Sales",
  support: "Support",
  phone: "Phone",
  allowed: "Allowed",
  notAllowed: "Not allowed",
  minutes: (n: number) => `${n} minutes`,
  hours: (n: number) => `${n} hours`,
  uploadRule: (types: readonly string[], mb: number) => `${types.join(", ")}; up to ${mb} MB`,
} as const;

/** The version, the session policies the company set and the maker's contact details. */
export function AboutScreen() {
  const name = useAppState((state) => state.branding.appDisplayName);
  const policy = useAppState((state) => state.sessionSettings);
  const rows: ReadonlyArray<readonly [string, string]> = [
    [T.idle, T.minutes(policy.idleTimeoutMin)],
    [T.maxSession, T.hours(policy.sessionMaxHours)],
    [T.copy, policy.allowCopy ? T.allowed : T.notAllowed],
    [T.uploads, T.uploadRule(policy.allowedTypes, policy.uploadMaxMb)],
  ];
  const contact: ReadonlyArray<readonly [string, string]> = [
    [T.company, MAKER_CONTACT.company],
    [T.website, MAKER_CONTACT.website],
    [T.sales, MAKER_CONTACT.salesEmail],
    [T.support, MAKER_CONTACT.supportEmail],
    [T.phone, MAKER_CONTACT.phone],
  ];
  return (
    <section className="about" data-screen="about">
      <h2>{T.title}</h2>
      <p>
        {name} · {T.version} <span className="app-version">{APP_VERSION}</span>
      </p>
      <FactList label={T.policies} rows={rows} />
      <FactList label={T.contact} rows={contact} />
    </section>
  );
}

function FactList({ label, rows }: { label: string; rows: ReadonlyArray<readonly [string, string]> }) {
  return (
    <section aria-label={label}>
      <h3>{label}</h3>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
