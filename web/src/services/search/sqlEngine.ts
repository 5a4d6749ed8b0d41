// Loads sql.js, the SQLite build that reads the indexes the server makes: its loader module and
// WebAssembly code lie in the directory of the page's scripts.
import type { SqlJsStatic } from 'sql.js'

import { scriptBase } from '@/engine/loader'

type InitSqlJs = (config: { locateFile: (file: string) => string }) => Promise<SqlJsStatic>

/** A fresh sql.js instance; each index module loads its own once. The loader asks for its code
 * under its own name; the page carries that code as "sql-wasm.wasm". */
export async function loadSqlEngine(): Promise<SqlJsStatic> {
  const base = scriptBase()
  const loader = (await import(/* @vite-ignore */ `${base}sql-wasm-browser.js`)) as {
    default: InitSqlJs
  }
  return loader.default({
    locateFile: (file) => (file.endsWith('.wasm') ? `${base}sql-wasm.wasm` : `${base}${file}`),
  })
}
