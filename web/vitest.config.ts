import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  test: {
    reporters: ["default", "./tests/summary-reporter.ts"],
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "happy-dom",
          // Builders and readers of whole documents run here; the suites share a loaded machine.
          testTimeout: 20_000,
          include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.ts"],
        },
      },
      {
        extends: true,
        test: {
          name: "fake-host",
          environment: "node",
          include: ["e2e/fake-host/**/*.test.ts"],
        },
      },
      {
        extends: true,
        test: {
          name: "chromium",
          environment: "node",
          include: ["e2e/*.test.ts"],
          testTimeout: 30_000,
          hookTimeout: 30_000,
        },
      },
    ],
  },
});
