// Loads the engine once: its binding module and WebAssembly code lie in the directory of the
// page's scripts, and every caller shares the one initialisation.
import type { ZelvoEngine, default as createZelvoEngine } from '../../../engine/zelvo_engine'

export type { ZelvoEngine }

type Binding = { default: typeof createZelvoEngine }

let instance: ZelvoEngine | null = null
let pending: Promise<void> | null = null

/** The directory of the page's scripts: that of the first script whose URL names app.js or
 * MailView.js, up to its last "/"; "./" when there is none. */
export function scriptBase(doc: Document = document): string {
  for (const script of Array.from(doc.querySelectorAll<HTMLScriptElement>('script[src]'))) {
    const src = script.src
    if (src.includes('app.js') || src.includes('MailView.js')) {
      return src.slice(0, src.lastIndexOf('/') + 1)
    }
  }
  return './'
}

async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url)
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`)
  return response.arrayBuffer()
}

async function load(): Promise<void> {
  const base = scriptBase()
  try {
    const binding = (await import(/* @vite-ignore */ `${base}zelvo_engine.js`)) as Binding
    const wasmBinary = await fetchBytes(`${base}zelvo_engine_bg.wasm`)
    instance = await binding.default({ wasmBinary })
  } catch (error) {
    console.error('[Engine] Failed to initialize WASM engine:', error)
    throw error
  }
}

/** Loads the engine unless it is loaded; a failure is raised to every waiting caller, and a
 * later call tries again. */
export function initEngine(): Promise<void> {
  if (instance) return Promise.resolve()
  pending ??= load().finally(() => {
    pending = null
  })
  return pending
}

export function isEngineReady(): boolean {
  return instance !== null
}

/** The loaded engine; before initEngine has finished every call fails. */
export function engine(): ZelvoEngine {
  if (!instance) throw new Error('WASM engine not initialized — call initEngine() first')
  return instance
}
