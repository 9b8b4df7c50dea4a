// The host names under which the stand-in answers for the platform and the maker's services. Clients reach them
// all on the stand-in's one HTTPS port (libcurl's connect-to, or a lookup that answers 127.0.0.1), and the
// run's certificate covers every one of them.
export const MANAGEMENT_HOST = 'api.supabase.com';
// Cloud projects answer at "<ref>." + this domain.
const PROJECT_DOMAIN = 'supabase.co';
export const BROKER_HOST = 'auth-broker.halvreth.example';
export const BROKER_BASE_PATH = '/corvane-ai/supabase/auth';
export const UPDATES_HOST = 'www.halvreth.example';
export const UPDATES_PATH = '/corvane-ai/updates/';
// A company's own self-hosted stack, reached through its API gateway.
export const SELF_HOSTED_HOST = 'supabase.company.example';

export const CERTIFICATE_HOST_NAMES = [MANAGEMENT_HOST, `*.${PROJECT_DOMAIN}`, BROKER_HOST, UPDATES_HOST, SELF_HOSTED_HOST];

const PROJECT_HOST = new RegExp(`^([a-z0-9]{1,63})\\.${PROJECT_DOMAIN.replace(/\./g, '\\.')}$`);

export const projectRefOfHost = (host: string): string | null => PROJECT_HOST.exec(host)?.[1] ?? null;
export const projectUrl = (ref: string) => `https://${ref}.${PROJECT_DOMAIN}`;

export const serviceAddresses = () => ({
  managementApi: `https://${MANAGEMENT_HOST}`,
  projectDomain: PROJECT_DOMAIN,
  oauthBroker: `https://${BROKER_HOST}${BROKER_BASE_PATH}`,
  updateFeed: `https://${UPDATES_HOST}${UPDATES_PATH}latest.json`,
  selfHosted: `https://${SELF_HOSTED_HOST}`,
});
