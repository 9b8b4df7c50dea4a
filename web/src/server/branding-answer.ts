import { AppError } from "../host/app-error";
import { isObject } from "../host/validate";

/** What "get-branding" answers, as the page relies on it. */
export interface BrandingAnswer {
  companyName: string;
  appDisplayName: string;
  logoUrl: string | null;
  logoVersion: number;
  serverTime: number;
  serverVersion: string;
  approvedVersion: string | null;
}

export function readBrandingAnswer(body: unknown): BrandingAnswer {
  if (!isObject(body)) throw new AppError("BAD_RESPONSE");
  const { companyName, appDisplayName, logoUrl, logoVersion, serverTime, serverVersion, approvedVersion } = body;
  const valid =
    typeof companyName === "string" &&
    typeof appDisplayName === "string" &&
    appDisplayName.trim() !== "" &&
    (logoUrl === null || typeof logoUrl === "string") &&
    Number.isSafeInteger(logoVersion) &&
    (logoVersion as number) >= 0 &&
    typeof serverTime === "number" &&
    Number.isFinite(serverTime) &&
    typeof serverVersion === "string" &&
    (approvedVersion === null || typeof approvedVersion === "string");
  if (!valid) throw new AppError("BAD_RESPONSE");
  return {
    companyName,
    appDisplayName,
    logoUrl,
    logoVersion: logoVersion as number,
    serverTime,
    serverVersion,
    approvedVersion,
  };
}
