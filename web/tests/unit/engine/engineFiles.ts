// The engine's built files for tests that load the real engine: ZELVO_ENGINE_DIR, else the built
// page's folder (which carries them, ZELVO_WEB_DIST_DIR), else the engine folder of the default
// build (scripts/run, scripts/test).
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { vi } from 'vitest'

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..')

export const engineDir =
  process.env.ZELVO_ENGINE_DIR ??
  process.env.ZELVO_WEB_DIST_DIR ??
  path.join(repoRoot, 'build/web-engine')

export const exportsHeader = path.join(repoRoot, 'engine/exports/exports.h')

/** Points the page's script base at the engine folder (a document whose one script is app.js
 * there) and answers fetches from its files; answers the number of fetches made. Tests that load
 * the engine run in node, where the engine's module is imported by its file path. */
export function serveEngineFiles(): { fetches: () => number } {
  if (!existsSync(path.join(engineDir, 'zelvo_engine.js'))) {
    throw new Error(
      `no engine in ${engineDir}: build it (cmake --build build --target zelvo_engine_wasm) ` +
        'or set ZELVO_ENGINE_DIR',
    )
  }
  vi.stubGlobal('document', {
    querySelectorAll: () => [{ src: path.join(engineDir, 'app.js') }],
  })
  let count = 0
  vi.stubGlobal('fetch', async (url: string) => {
    count += 1
    return new Response(readFileSync(url))
  })
  return { fetches: () => count }
}
