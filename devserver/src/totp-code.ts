// Prints the current six-digit code for a base32 authenticator key, as an authenticator app shows it.
//
//   npm run --silent totp-code -- <key>
import { currentStep, totpCode } from './services/totp.js';

const key = process.argv[2] ?? '';
if (!/^[A-Z2-7]{16,64}$/.test(key)) {
  console.error('usage: npm run --silent totp-code -- <base32 authenticator key>');
  process.exit(2);
}
console.log(totpCode(key, currentStep()));
