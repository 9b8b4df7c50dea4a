export const NOTICE_TEXTS = {
  title: "Before you continue",
  noticeHeading: "Company notice",
  notice: (company: string) =>
    `${company} provides this assistant for work. Your questions, uploads and the files you create are recorded ` +
    "on your company's server and may be reviewed by your Administrators. Do not enter information you are not " +
    "allowed to share, and check every answer before you use it.",
  acceptNotice: "I have read the company notice and accept it.",
  eulaHeading: "End-user agreement",
  eula:
    "As an Administrator you set up and run this assistant for your company. You keep the company server's " +
    "keys and recovery codes safe, give access only to the people who need it, and follow your company's rules " +
    "for the records the server keeps. The assistant's answers are drafts: they can be wrong and must be " +
    "reviewed before use.",
  acceptEula: "I have read the end-user agreement and accept it.",
  continue: "Accept and continue",
  signOut: "Sign out",
} as const;
