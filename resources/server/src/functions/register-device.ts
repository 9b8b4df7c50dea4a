import { isFresh, isOwnRegistration, proofMatches, readRegistration } from '../shared/device.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { isSuccess, rpc } from '../shared/platform.js';

// Connects a PC: it proves that it holds an active connection code's secret and its own device key.
Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const registration = readRegistration(await jsonObject(request));
  if (!registration) return failure('BAD_REQUEST');
  if (!isFresh(registration.ts)) return failure('REQUEST_EXPIRED');
  if (!(await isOwnRegistration(registration))) return failure('DEVICE_NOT_VERIFIED');
  const secrets = await rpc('svc_connection_secrets', {});
  if (!isSuccess(secrets)) return failure('INTERNAL');
  let proven = false;
  for (const secret of secrets.body as string[]) proven ||= await proofMatches(registration, secret);
  if (!proven) return failure('CONNECTION_CODE_INVALID');
  const claimed = await rpc('svc_claim_nonce', { p_device_id: registration.deviceId, p_nonce: registration.nonce });
  if (!isSuccess(claimed)) return failure('INTERNAL');
  if (claimed.body !== true) return failure('REQUEST_REPLAYED');
  // Only an administrator lets a released PC in again; a new code does not.
  const released = await rpc('svc_device_released', { p_device_id: registration.deviceId });
  if (!isSuccess(released)) return failure('INTERNAL');
  if (released.body === true) return failure('DEVICE_RELEASED');
  const saved = await rpc('svc_register_device', {
    p_device_id: registration.deviceId, p_public_key: registration.devicePublicKey, p_device_name: registration.deviceName,
    p_app_version: registration.appVersion, p_os_version: registration.osVersion,
  });
  return isSuccess(saved) ? success({ deviceId: registration.deviceId }) : failure('INTERNAL');
}));
