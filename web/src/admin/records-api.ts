import type { ServerClient } from "../server/server-client";
import { answerOf, checked, fieldOf, isUuidText, nothing, RuleProblem } from "./admin-api";
import {
  companyNameProblem,
  deletionFilterProblem,
  displayNameProblem,
  holdProblem,
  logoProblem,
  noticeBody,
  noticeProblem,
  NOTIFICATION_TYPE,
  retentionProblem,
  securityProblem,
  VERSION,
  type DeletionTable,
  type NewNotice,
  type RecordFilter,
  type SecuritySettings,
} from "./records-rules";
import { reasonProblem } from "./rules";

// The records, security and appearance actions as the screens call them, checked like the other
// administration requests before they go and read by their answer's shape after.

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

function counts<K extends string>(names: readonly K[]) {
  return (answer: unknown): Record<K, number> => {
    const fields = answerOf(answer);
    for (const name of names) if (!isCount(fields[name])) throw new Error(`${name} has the wrong shape`);
    return Object.fromEntries(names.map((name) => [name, fields[name]])) as Record<K, number>;
  };
}

export interface LogoUpload {
  logoVersion: number;
  path: string;
  signedUploadToken: string;
}

function readLogoUpload(answer: unknown): LogoUpload {
  const { logoVersion, path, signedUploadUrl, signedUploadToken } = answerOf(answer);
  if (!isCount(logoVersion) || logoVersion < 1 || path !== `logo-v${logoVersion}.png` || typeof signedUploadUrl !== "string"
    || typeof signedUploadToken !== "string" || signedUploadToken === "") throw new Error("wrong shape");
  return { logoVersion, path, signedUploadToken };
}

function readApplied(answer: unknown): { logoVersion: number; appDisplayName: string } {
  const { logoVersion, appDisplayName } = answerOf(answer);
  if (!isCount(logoVersion) || typeof appDisplayName !== "string") throw new Error("wrong shape");
  return { logoVersion, appDisplayName };
}

const reasoned = (reason: string) => {
  checked(reasonProblem(reason));
  return reason.trim();
};
const optionalReason = (reason: string) => (reason.trim() === "" ? {} : { reason: reasoned(reason) });

/** The records, security and appearance actions of one server client. */
export function recordsApi(server: ServerClient) {
  const settings = <T>(action: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    server.callFunction("admin-settings", { action, ...body }, read);
  const deletion = <T>(action: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    server.callFunction("admin-delete", { action, ...body }, read);

  return {
    async setSecurity(values: SecuritySettings, reason: string) {
      checked(securityProblem(values));
      return settings("setSecurity", { ...values, ...optionalReason(reason) }, nothing);
    },
    async setAdminPc(deviceId: string, allowed: boolean, reason: string) {
      return settings("setAdminPc", { deviceId, allowed, ...optionalReason(reason) }, nothing);
    },
    async setRetention(logRetentionDays: number | null, answerRetentionDays: number | null, reason: string) {
      checked(retentionProblem(logRetentionDays, answerRetentionDays));
      return settings("setRetention", { logRetentionDays, answerRetentionDays, reason: reasoned(reason) }, nothing);
    },
    async addLegalHold(tables: string[], filter: RecordFilter, reason: string) {
      checked(holdProblem(tables, filter, reason));
      return settings("addLegalHold", { filter: { tables, ...filter }, reason: reason.trim() }, fieldOf("holdId", isUuidText));
    },
    async releaseLegalHold(holdId: string, reason: string) {
      return settings("releaseLegalHold", { holdId, reason: reasoned(reason) }, nothing);
    },
    async previewDeletion(table: DeletionTable, filter: RecordFilter) {
      checked(deletionFilterProblem(table, filter));
      return deletion("preview", { table, filter }, counts(["matching", "held"]));
    },
    async deleteRecords(table: DeletionTable, filter: RecordFilter, reason: string, password: string) {
      checked(deletionFilterProblem(table, filter));
      if ([...password].length < 1 || [...password].length > 256) throw new RuleProblem("Enter your password.");
      return deletion("delete", { table, filter, reason: reasoned(reason), password },
        counts(["deleted", "held", "related", "filesRemoved", "filesFailed"]));
    },
    async setNotificationRule(type: string, enabled: boolean) {
      if (!NOTIFICATION_TYPE.test(type)) throw new RuleProblem("This event kind is not known.");
      return settings("setNotificationRule", { type, enabled }, nothing);
    },
    async addNotice(notice: NewNotice, now: Date) {
      checked(noticeProblem(notice, now));
      return settings("addNotice", { ...notice, title: notice.title.trim(), body: noticeBody(notice.body) }, nothing);
    },
    async endNotice(noticeId: string, reason: string) {
      return settings("endNotice", { noticeId, ...optionalReason(reason) }, nothing);
    },
    /** Checks the logo, asks for its upload address and sends it there; its version for `applyBranding`. */
    async uploadLogo(bytes: Uint8Array): Promise<number> {
      checked(logoProblem(bytes));
      const upload = await settings("prepareLogoUpload", {}, readLogoUpload);
      await server.uploadFile({
        signedToken: upload.signedUploadToken, bucketName: "branding", objectName: upload.path, contentType: "image/png",
        size: bytes.length, readPiece: async (offset, length) => bytes.subarray(offset, offset + length),
      });
      return upload.logoVersion;
    },
    async applyBranding(appDisplayName: string, companyName: string, logoVersion: number) {
      checked(displayNameProblem(appDisplayName));
      checked(companyNameProblem(companyName));
      return settings("applyBranding", { appDisplayName, companyName: companyName.trim(), logoVersion }, readApplied);
    },
    async revertBranding(reason: string) {
      return settings("revertBranding", { reason: reasoned(reason) }, nothing);
    },
    async approveVersion(version: string) {
      if (!VERSION.test(version)) throw new RuleProblem("This version cannot be approved.");
      return settings("approveVersion", { version }, nothing);
    },
  };
}

export type RecordsApi = ReturnType<typeof recordsApi>;
