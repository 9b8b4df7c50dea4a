/** The limits the host and the setup function hold the wizard's fields to, checked here first. */
export const FIELD_LIMITS = {
  clientSlug: 40,
  projectName: 256,
  serviceKeyMin: 20,
  serviceKeyMax: 4_096,
  displayName: 80,
  passwordMin: 10,
  passwordMax: 72,
} as const;
