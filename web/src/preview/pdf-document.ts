// PDF files opened with pdf.js: its worker, decoders, fonts and colour profiles come from the page's own assets,
// nothing is fetched from elsewhere and nothing in the file runs.
import type { PDFDocumentProxy } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { MAX_READ_BYTES, readRange, type RangedReader } from "../host/ranged-reader";
import { rememberOnce } from "../lib/remember";
import { PDF_FAILED, PDF_PASSWORD } from "./texts";

const RANGE_CHUNK_BYTES = 1_048_576;
/** The build copies pdf.js's decoders, fonts, character maps and colour profiles here (vite.config.ts). */
const PDF_ASSETS_FOLDER = "pdfjs";

const loadPdfJs = rememberOnce(async () => {
  const pdfjs = await import("pdfjs-dist");
  pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
  return pdfjs;
});

export type PdfSource = { bytes: Uint8Array } | { reader: RangedReader };

/** A PDF that could not be opened, with the message the dock shows: it asks for a password, or anything else. */
export class PdfOpenError extends Error {
  override name = "PdfOpenError";
}

function assetFolder(name: string): string {
  return new URL(`${PDF_ASSETS_FOLDER}/${name}/`, document.baseURI).href;
}

export interface OpenedPdf {
  document: PDFDocumentProxy;
  /** Rejects once a range of a ranged source could not be read; nothing more comes from the document then. */
  broken: Promise<never>;
  close(): Promise<void>;
}

export async function openPdf(source: PdfSource): Promise<OpenedPdf> {
  const pdfjs = await loadPdfJs();
  let range: InstanceType<typeof pdfjs.PDFDataRangeTransport> | undefined;
  // A range that cannot be read breaks the document: pdf.js would wait for it for ever, so callers race `broken`.
  let breakDocument: (failure: Error) => void = () => {};
  const broken = new Promise<never>((_resolve, reject) => (breakDocument = reject));
  broken.catch(() => {});
  let endDocument = () => {};
  if ("reader" in source) {
    const { reader } = source;
    const transport = new pdfjs.PDFDataRangeTransport(reader.sizeBytes, null);
    transport.requestDataRange = (begin: number, end: number) => {
      readPieces(reader, begin, Math.min(end, reader.sizeBytes), (offset, chunk) => transport.onDataRange(offset, chunk)).catch(
        () => endDocument(),
      );
    };
    range = transport;
  }
  const task = pdfjs.getDocument({
    // pdf.js takes the buffer over into its worker; the dock keeps its own bytes for the download.
    ...(range ? { range, length: range.length } : { data: (source as { bytes: Uint8Array }).bytes.slice() }),
    rangeChunkSize: RANGE_CHUNK_BYTES,
    disableAutoFetch: true,
    disableStream: true,
    enableXfa: false,
    isEvalSupported: false,
    isOffscreenCanvasSupported: false,
    useSystemFonts: false,
    stopAtErrors: false,
    cMapUrl: assetFolder("cmaps"),
    cMapPacked: true,
    standardFontDataUrl: assetFolder("standard_fonts"),
    wasmUrl: assetFolder("wasm"),
    iccUrl: assetFolder("iccs"),
  });
  endDocument = () => {
    breakDocument(new PdfOpenError(PDF_FAILED));
    void task.destroy();
  };
  try {
    const document = await Promise.race([task.promise, broken]);
    return { document, broken, close: () => task.destroy() };
  } catch (failure) {
    void task.destroy();
    throw new PdfOpenError(failure instanceof Error && failure.name === "PasswordException" ? PDF_PASSWORD : PDF_FAILED);
  }
}

/** Hands a requested range to pdf.js in host reads of at most 8 MiB. */
async function readPieces(
  reader: RangedReader,
  begin: number,
  end: number,
  deliver: (offset: number, chunk: Uint8Array) => void,
): Promise<void> {
  for (let offset = begin; offset < end; offset += MAX_READ_BYTES) {
    const length = Math.min(MAX_READ_BYTES, end - offset);
    deliver(offset, await readRange(reader, offset, length));
  }
}
