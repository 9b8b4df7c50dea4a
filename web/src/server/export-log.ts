import { AppError } from "../host/app-error";

/** One saved export as the company server records it. */
export interface ExportRecord {
  promptId: string | null;
  exportType: string;
  fileName: string;
  sha256: string;
  deviceId: string | null;
}

type Rpc = (args: Record<string, unknown>) => PromiseLike<{ error: unknown; status: number }>;

/** Records a saved export; tried a second time only when the server itself failed (5xx). */
export async function logExport(rpc: Rpc, record: ExportRecord): Promise<void> {
  const args = {
    p_prompt_id: record.promptId,
    p_export_type: record.exportType,
    p_file_name: record.fileName,
    p_sha256: record.sha256,
    p_device_id: record.deviceId,
  };
  for (let attempt = 1; ; attempt += 1) {
    const { error, status } = await rpc(args);
    if (!error) return;
    if (status < 500 || attempt === 2) throw new AppError(status >= 500 ? "INTERNAL" : "BAD_REQUEST");
  }
}
