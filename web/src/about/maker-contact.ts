/** The maker's contact details shown on the About screen; set for each release. */
export const MAKER_CONTACT = {
  company: "Halvreth",
  website: "https://www.halvreth.example",
  salesEmail: "sales@halvreth.example",
  supportEmail: "support@halvreth.example",
  phone: "+91 80 0000 0000",
} as const;
