// Files the build carries into the page's folder as they are: the engine (from the engine's own
// build, folder in ZELVO_ENGINE_DIR), the calendar library's global build, sql.js's loader and
// WebAssembly code, and the product logo.
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'

import { logoPng } from './logoPng'

const modulesDir = fileURLToPath(new URL('../node_modules/', import.meta.url))
const packageFile = (pkg: string, file: string) => path.join(modulesDir, pkg, file)

export const ENGINE_FILES = ['zelvo_engine.js', 'zelvo_engine_bg.wasm', 'zelvo_engine.d.ts']

// sql.js's browser loader is a classic script defining `initSqlJs` and ending in a CommonJS and
// AMD export; the page imports it as a module, so it is carried with that ending replaced by
// `initSqlJs` as the module's default export. The loader assigns to a global `module`, which a
// module's strict code may not do without a declaration: the module declares its own.
const UMD_EXPORT = "\nif (typeof exports === 'object' && typeof module === 'object'){"

export function sqlLoaderModule(script: string): string {
  const end = script.lastIndexOf(UMD_EXPORT)
  if (!/^var initSqlJs = function/m.test(script) || end < 0) {
    throw new Error('sql-wasm-browser.js no longer defines initSqlJs: check the sql.js version')
  }
  return `var module;\n${script.slice(0, end)}\nexport default initSqlJs;\n`
}

function engineFiles(dir: string | undefined): [string, Buffer][] {
  if (dir === undefined || dir === '') {
    console.warn('[carried files] ZELVO_ENGINE_DIR is not set: the engine is not carried')
    return []
  }
  return ENGINE_FILES.map((name) => {
    const file = path.join(dir, name)
    if (!existsSync(file)) throw new Error(`engine file missing: ${file}`)
    return [name, readFileSync(file)]
  })
}

export function carriedFiles(engineDir: string | undefined): Plugin {
  return {
    name: 'zelvo-carried-files',
    apply: 'build',
    generateBundle() {
      const files: [string, Buffer | string][] = [
        ...engineFiles(engineDir),
        ['fullcalendar.min.js', readFileSync(packageFile('fullcalendar', 'index.global.min.js'))],
        ['sql-wasm.wasm', readFileSync(packageFile('sql.js', 'dist/sql-wasm.wasm'))],
        [
          'sql-wasm-browser.js',
          sqlLoaderModule(readFileSync(packageFile('sql.js', 'dist/sql-wasm-browser.js'), 'utf8')),
        ],
        ['logo.png', logoPng()],
      ]
      for (const [fileName, source] of files) this.emitFile({ type: 'asset', fileName, source })
    },
  }
}
