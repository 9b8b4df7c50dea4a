import { build } from 'esbuild';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';

const BANNER = '// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.';

// Each function is deployed as one self-contained file, so its shared helpers are bundled into it.
export async function buildFunctions(bundleDir: string): Promise<Map<string, string>> {
  const sourceDir = join(bundleDir, 'src', 'functions');
  const names = (await readdir(sourceDir)).filter((f) => f.endsWith('.ts')).map((f) => f.slice(0, -3)).sort();
  const built = new Map<string, string>();
  for (const name of names) {
    const result = await build({
      entryPoints: [join(sourceDir, `${name}.ts`)],
      bundle: true,
      write: false,
      format: 'esm',
      platform: 'neutral',
      // The edge runtime provides Node's hashing; a file too large for memory is hashed as it streams.
      external: ['node:crypto'],
      target: 'es2022',
      charset: 'utf8',
      legalComments: 'none',
      banner: { js: BANNER },
      logLevel: 'silent',
      absWorkingDir: bundleDir,
    });
    built.set(name, result.outputFiles[0].text);
  }
  return built;
}
