import { createHash } from "node:crypto";
import { closeSync, openSync, writeSync } from "node:fs";

// Small hand-written PDF files for the preview tests: pages with a shaded box and a line of text in a standard
// font, optionally a large unused stream (so the file is big while its pages are small) or a password.

export interface PdfFixture {
  pages: number;
  /** Bytes of an unused stream object placed before the pages' objects. */
  paddingBytes?: number;
  /** Marks the file as encrypted with a password it does not give. */
  encrypted?: boolean;
}

type Sink = (bytes: Buffer) => void;

function writePdf(fixture: PdfFixture, sink: Sink): void {
  let offset = 0;
  const put = (bytes: Buffer | string) => {
    const buffer = typeof bytes === "string" ? Buffer.from(bytes, "latin1") : bytes;
    sink(buffer);
    offset += buffer.length;
  };
  const offsets: number[] = [];
  const object = (body: string) => {
    offsets.push(offset);
    put(`${offsets.length} 0 obj\n${body}\nendobj\n`);
  };
  put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  const pageIds = Array.from({ length: fixture.pages }, (_, index) => 5 + index * 2);
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object(`<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${fixture.pages} >>`);
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Object 4: the padding (or an empty stream), read by nothing.
  const padding = fixture.paddingBytes ?? 0;
  offsets.push(offset);
  put(`4 0 obj\n<< /Length ${padding} >>\nstream\n`);
  const zeros = Buffer.alloc(Math.min(padding, 8_388_608));
  for (let left = padding; left > 0; left -= zeros.length) put(left >= zeros.length ? zeros : zeros.subarray(0, left));
  put("\nendstream\nendobj\n");
  for (let page = 1; page <= fixture.pages; page += 1) {
    const content = `0.2 0.4 0.8 rg 72 500 300 200 re f BT /F1 36 Tf 72 400 Td (Page ${page}) Tj ET`;
    object(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${offsets.length + 2} 0 R >>`);
    object(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  let encrypt = "";
  if (fixture.encrypted) {
    const key = (seed: string) => `<${createHash("sha256").update(seed).digest("hex")}>`;
    object(`<< /Filter /Standard /V 1 /R 2 /O ${key("owner")} /U ${key("user")} /P -4 >>`);
    encrypt = ` /Encrypt ${offsets.length} 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]`;
  }
  const xref = offset;
  put(`xref\n0 ${offsets.length + 1}\n0000000000 65535 f \n`);
  for (const at of offsets) put(`${String(at).padStart(10, "0")} 00000 n \n`);
  put(`trailer\n<< /Size ${offsets.length + 1} /Root 1 0 R${encrypt} >>\nstartxref\n${xref}\n%%EOF\n`);
}

export function pdfBytes(fixture: PdfFixture): Buffer {
  const parts: Buffer[] = [];
  writePdf(fixture, (bytes) => parts.push(bytes));
  return Buffer.concat(parts);
}

/** Writes the PDF to `path` without holding it in memory; its size and SHA-256. */
export function writePdfFile(path: string, fixture: PdfFixture): { sizeBytes: number; sha256: string } {
  const file = openSync(path, "w");
  const hash = createHash("sha256");
  let sizeBytes = 0;
  try {
    writePdf(fixture, (bytes) => {
      writeSync(file, bytes);
      hash.update(bytes);
      sizeBytes += bytes.length;
    });
  } finally {
    closeSync(file);
  }
  return { sizeBytes, sha256: hash.digest("hex") };
}
