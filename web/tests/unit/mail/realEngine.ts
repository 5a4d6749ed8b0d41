// The real engine for tests under happy-dom: the test runner's web pipeline does not load files
// outside the project, so the engine's module text is run as a function here, and the page's
// loader is replaced by one that answers this instance. Use:
//   vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { engineDir } from '../engine/engineFiles'

type Instance = Record<string, (...args: unknown[]) => unknown>

type Factory = (o: { wasmBinary: Uint8Array }) => Promise<Instance>

function engineFactory(): Factory {
  const file = path.join(engineDir, 'zelvo_engine.js')
  const source = readFileSync(file, 'utf8')
    .replace(/import\.meta\.url/g, JSON.stringify(pathToFileURL(file).href))
    .replace(/export default (\w+);/, 'return $1;')
  return new Function(source)() as Factory
}

export async function loaderWithRealEngine() {
  const instance = await engineFactory()({
    wasmBinary: readFileSync(path.join(engineDir, 'zelvo_engine_bg.wasm')),
  })
  return {
    engine: () => instance,
    initEngine: async () => undefined,
    isEngineReady: () => true,
    scriptBase: () => './',
  }
}
