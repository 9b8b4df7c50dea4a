import { randomBytes } from 'node:crypto';
import type { ControlService } from './services/control.js';
import { newTotpSecret } from './services/totp.js';
import { err, ok, type Result } from './result.js';

// A small company to try the application with: one user who signs in with a password and an authenticator app,
// a route to the stand-in's AI provider, and a PC connection code. Every secret is made for this run.
export interface DemoCompany {
  companyName: string;
  username: string;
  password: string;
  totpSecret: string;
  // The authenticator key as the link that authenticator apps import (as a QR code or pasted).
  totpUri: string;
  connectionCode: string;
}

const COMPANY_NAME = 'Demo Company';
const USERNAME = 'demo';

export async function seedDemoCompany(control: ControlService): Promise<Result<DemoCompany>> {
  // Letters and digits either way, as the password rules want both.
  const password = `Demo-${randomBytes(9).toString('base64url')}-7q`;
  const totpSecret = newTotpSecret();
  const steps: Result<unknown>[] = [
    await control.setBranding({ companyName: COMPANY_NAME }),
    await control.createUser({
      username: USERNAME, displayName: 'Demo User', password, domainId: 'QQV', noticeAccepted: true, totpSecret,
    }),
    await control.addAiRoute({ provider: 'openai', model: 'gpt-standin', apiKey: `sk-demo-${randomBytes(12).toString('hex')}` }),
  ];
  const failed = steps.find((step) => !step.ok);
  if (failed && !failed.ok) return err(`the demo company could not be set up: ${failed.error}`);
  const { code } = await control.issueConnectionCode();
  const issuer = encodeURIComponent(COMPANY_NAME);
  return ok({
    companyName: COMPANY_NAME, username: USERNAME, password, totpSecret,
    totpUri: `otpauth://totp/${issuer}:${USERNAME}?secret=${totpSecret}&issuer=${issuer}`,
    connectionCode: code,
  });
}

// What the person trying the application needs, for the terminal.
export function demoInstructions(demo: DemoCompany): string {
  return [
    `The stand-in company server "${demo.companyName}" is running.`,
    '',
    'In the application, open the tab "Connect this PC" and enter this PC connection code:',
    '',
    `  ${demo.connectionCode}`,
    '',
    'Then sign in as the demo user:',
    `  user name:  ${demo.username}`,
    `  password:   ${demo.password}`,
    `  6-digit code: from an authenticator app with the key ${demo.totpSecret}`,
    `                (or its link ${demo.totpUri}),`,
    `                or read the current one with: (cd devserver && npm run --silent totp-code -- ${demo.totpSecret})`,
    '',
    'Everything the stand-in holds is gone when it stops.',
    '',
  ].join('\n');
}
