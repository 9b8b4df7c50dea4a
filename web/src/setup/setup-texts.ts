import type { HostingTile } from "./setup-progress";

// The wizard's own words.

export const STEP_TITLES = {
  chooseHosting: "Choose where your company server runs",
  cloudAccess: "Connect your Supabase account",
  serverAccess: "Connect your server",
  cloudProject: "Create the company server on Supabase",
  serverSetup: "Prepare your server",
  admin: "Create the administrator account",
  connect: "Connect this PC and sign in",
} as const;

export const TILE_TEXTS: Readonly<Record<HostingTile, { name: string; about: string }>> = {
  company: { name: "Our own server", about: "A server in your company runs the self-hosted Supabase stack." },
  supabase: { name: "Supabase cloud", about: "Supabase runs the server for you; a new project is created in your organisation." },
  aws: { name: "Amazon Web Services", about: "The self-hosted Supabase stack runs on a server you rent from Amazon Web Services." },
  azure: { name: "Microsoft Azure", about: "The self-hosted Supabase stack runs on a server you rent from Microsoft Azure." },
  google_cloud: { name: "Google Cloud", about: "The self-hosted Supabase stack runs on a server you rent from Google Cloud." },
  other_cloud: { name: "Another cloud", about: "The self-hosted Supabase stack runs on a server of another provider." },
};

export const RUN_STEP_TITLES: Readonly<Record<string, string>> = {
  supabase_access: "Supabase access",
  organization: "Organisation",
  create_project: "Create the project",
  wait_project: "Wait for the project to start",
  api_keys: "Project keys",
  migrations: "Database",
  auth_config: "Sign-in settings",
  server_config: "Server settings",
  deploy_functions: "Server functions",
  health_check: "Final check",
  connect: "Connect to the server",
  check_functions: "Check the server functions",
  check_auth: "Check the sign-in settings",
};

export const RUN_STATUS_TEXTS = { waiting: "Waiting", active: "Working", done: "Done", failed: "Failed" } as const;

export const SETUP_TEXTS = {
  wizard: "Server setup",
  stepOf: (step: number) => `Step ${step} of 5`,
  hostingChoice: "Where the server runs",
  openGuide: "Open the setup guide",
  openConsole: (name: string) => `Open the ${name} console`,
  continue: "Continue",
  chooseFirst: "Please choose where the server runs.",
  signInSupabase: "Sign in with Supabase",
  waitingForBrowser: "Finish the sign-in in your browser, then come back here.",
  cancel: "Cancel",
  tokenInstead: "Or use a personal access token",
  token: "Personal access token",
  useToken: "Use this token",
  tokenRequired: "Please paste your personal access token.",
  tokenInvalid: "This is not a Supabase personal access token. Please copy the whole token from your Supabase account.",
  accessAgain: "Connect your Supabase account again",
  companyName: "Company name",
  companyNameRequired: "Please enter your company's name.",
  newProject: "A new project",
  existingProject: "A project we already have",
  organisation: "Organisation",
  noOrganisation: "Your Supabase account has no organisation. Please create one in the Supabase dashboard, then sign in again.",
  projectName: "Project name",
  projectNameInvalid: "The project name must be 1 to 256 characters without line breaks.",
  project: "Project",
  loadProjects: "Show our projects",
  noProjects: "Your Supabase account has no project to use.",
  chooseProject: "Please choose a project.",
  serverUrl: "Server address",
  serverUrlInvalid: "Please enter the server's address, beginning with https://.",
  serviceKey: "Service key",
  serviceKeyInvalid: "The service key is 20 to 4,096 characters without spaces. Please copy it again from your server.",
  setUp: "Set up the server",
  tryAgain: "Try again",
  checkAgain: "Check again",
  progress: "Progress",
  progressCount: (done: number, total: number) => `${done} of ${total} parts finished`,
  serverReady: "The company server is ready.",
  username: "Administrator username",
  displayName: "Display name",
  password: "Password",
  passwordAgain: "Password again",
  level2Password: "Level-2 password",
  level2PasswordAgain: "Level-2 password again",
  passwordRules: "Passwords have 10 to 72 characters with at least one letter and one digit. The Level-2 password protects uploads and must differ from the password.",
  createAdmin: "Create the account",
  adminCreated: (username: string) => `The administrator account ${username} is ready.`,
  connectAndSignIn: "Connect this PC and sign in",
  signedIn: "This PC is connected and you are signed in.",
  finish: "Finish setup",
  working: "Please wait…",
} as const;

export const FIELD_MESSAGES = {
  username: "The username has 3 to 32 characters: lowercase letters, digits, dots, underscores and hyphens, beginning with a letter or digit.",
  displayName: "The display name has 1 to 80 characters.",
  password: "The password needs 10 to 72 characters with at least one letter and one digit.",
  passwordMismatch: "The two passwords are not the same.",
  level2Password: "The Level-2 password needs 10 to 72 characters with at least one letter and one digit.",
  level2Mismatch: "The two Level-2 passwords are not the same.",
  level2SameAsPassword: "The Level-2 password must be different from the password.",
} as const;
