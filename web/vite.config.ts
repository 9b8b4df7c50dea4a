import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Images stay files of the asset store; data: addresses are for server logos only.
    assetsInlineLimit: 0,
  },
});
