// Readers the tests and the benchmark open built files with, none of them the writers' own code.
import JSZip from "jszip";
import mammoth from "mammoth";
import type { BuildWorker } from "../src/exports/timed-runner";
import { runBuildJob, type BuildJob } from "../src/exports/build-job";

/** The body text of a Word document, and its header, footer and properties as XML text. */
export async function readDocx(bytes: Uint8Array) {
  const buffer = Buffer.from(bytes);
  const { value: text } = await mammoth.extractRawText({ buffer });
  const { value: html } = await mammoth.convertToHtml({ buffer });
  const zip = await JSZip.loadAsync(bytes);
  const parts = async (pattern: RegExp) =>
    (await Promise.all(zip.file(pattern).map((file) => file.async("string")))).join("\n");
  return {
    text,
    html,
    body: await parts(/^word\/document\.xml$/),
    header: await parts(/^word\/header\d*\.xml$/),
    footer: await parts(/^word\/footer\d*\.xml$/),
    core: await parts(/^docProps\/core\.xml$/),
    media: zip.file(/^word\/media\//).length,
  };
}

/** Every page's text items joined by spaces, and the document's information. */
export async function readPdf(bytes: Uint8Array) {
  const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
  const document = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false, verbosity: pdfjs.VerbosityLevel.ERRORS }).promise;
  const pages: string[] = [];
  for (let number = 1; number <= document.numPages; number += 1) {
    const content = await (await document.getPage(number)).getTextContent();
    pages.push(content.items.map((item) => ("str" in item ? item.str : "")).join(" "));
  }
  const { info } = await document.getMetadata();
  await document.destroy();
  return { pages, info: info as Record<string, unknown> };
}

/** A worker that builds on the test's own thread, with the worker's message shapes. */
export function inThreadWorker(): BuildWorker & { terminated: boolean } {
  const worker = {
    onmessage: null as BuildWorker["onmessage"],
    onerror: null as BuildWorker["onerror"],
    terminated: false,
    postMessage(message: unknown) {
      const { id, job } = message as { id: number; job: BuildJob };
      runBuildJob(job).then(
        (file) => worker.onmessage?.({ data: { id, ok: true, file } }),
        () => worker.onmessage?.({ data: { id, ok: false } }),
      );
    },
    terminate() {
      worker.terminated = true;
    },
  };
  return worker;
}
