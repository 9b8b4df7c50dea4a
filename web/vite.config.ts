import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

/** Where the page looks for pdf.js's files (src/preview/pdf-document.ts), under the package's folder names. */
const PDF_ASSETS_FOLDER = "pdfjs";
const PDF_ASSET_FOLDERS = ["wasm", "standard_fonts", "cmaps", "iccs"];

/** pdf.js's decoders, fonts, character maps and colour profiles, shipped as the page's own files. */
function pdfAssets(): Plugin {
  const root = dirname(createRequire(import.meta.url).resolve("pdfjs-dist/package.json"));
  return {
    name: "pdf-assets",
    apply: "build",
    generateBundle() {
      for (const folder of PDF_ASSET_FOLDERS) {
        for (const name of readdirSync(join(root, folder))) {
          this.emitFile({
            type: "asset",
            fileName: `${PDF_ASSETS_FOLDER}/${folder}/${name}`,
            source: readFileSync(join(root, folder, name)),
          });
        }
      }
    },
  };
}

export default defineConfig(({ mode }) => ({
  plugins: [react(), pdfAssets()],
  // The build worker is bundled on its own, where libraries' NODE_ENV checks are otherwise left standing. The
  // value is the one Vite gives the page itself, so React's build and the JSX it is compiled to always agree.
  define: { "process.env.NODE_ENV": JSON.stringify(process.env.NODE_ENV || mode) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Images stay files of the asset store; data: addresses are for server logos only.
    assetsInlineLimit: 0,
    // ExcelJS's browser build is one chunk of about 900 kB, loaded only when a workbook is previewed.
    chunkSizeWarningLimit: 1_000,
  },
}));
