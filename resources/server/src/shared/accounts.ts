// How user names become auth accounts, and the password rule the auth settings enforce.
export const USERNAME = /^[a-z0-9][a-z0-9._-]{2,31}$/;

export const authEmail = (username: string) => `${username}@users.corvaneai.invalid`;

export const isPassword = (value: unknown): value is string =>
  typeof value === 'string' && [...value].length >= 10 && new TextEncoder().encode(value).length <= 72
  && /[A-Za-z]/.test(value) && /[0-9]/.test(value);
