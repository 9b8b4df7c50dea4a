import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { CERTIFICATE_HOST_NAMES } from '../hosts.js';
import { err, ok, type Result } from '../result.js';

const run = promisify(execFile);

export interface Certificates {
  caFile: string;
  // The server's own certificate, for a client that trusts exactly it rather than the authority.
  certFile: string;
  ca: string;
  key: string;
  cert: string;
}

// A throw-away certificate authority and a server certificate for 127.0.0.1, localhost and the host names of
// the stand-in's services, made in `dir`
// (a private folder) for one run, so clients trust exactly this run's server and nothing else.
export async function makeCertificates(dir: string): Promise<Result<Certificates>> {
  const path = (name: string) => join(dir, name);
  const curve = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  try {
    await run('openssl', ['req', '-x509', ...curve, '-days', '2', '-subj', '/CN=Corvane AI devserver CA',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
      '-keyout', path('ca.key'), '-out', path('ca.pem')]);
    await run('openssl', ['req', '-new', ...curve, '-subj', '/CN=127.0.0.1',
      '-keyout', path('server.key'), '-out', path('server.csr')]);
    await writeFile(path('server.ext'), [
      'basicConstraints = critical, CA:FALSE',
      'keyUsage = critical, digitalSignature',
      'extendedKeyUsage = serverAuth',
      `subjectAltName = ${['IP:127.0.0.1', 'DNS:localhost', ...CERTIFICATE_HOST_NAMES.map((name) => `DNS:${name}`)].join(', ')}`, '',
    ].join('\n'));
    await run('openssl', ['x509', '-req', '-in', path('server.csr'), '-CA', path('ca.pem'), '-CAkey', path('ca.key'),
      '-set_serial', `0x${Date.now().toString(16)}`, '-days', '2', '-extfile', path('server.ext'),
      '-out', path('server.pem')]);
  } catch (error) {
    return err(`openssl could not make the run's certificates: ${(error as Error).message}`);
  }
  return loadCertificates(dir);
}

export async function loadCertificates(dir: string): Promise<Result<Certificates>> {
  try {
    const [ca, key, cert] = await Promise.all(['ca.pem', 'server.key', 'server.pem'].map((f) => readFile(join(dir, f), 'utf8')));
    return ok({ caFile: join(dir, 'ca.pem'), certFile: join(dir, 'server.pem'), ca, key, cert });
  } catch (error) {
    return err(`the run's certificates cannot be read: ${(error as Error).message}`);
  }
}
