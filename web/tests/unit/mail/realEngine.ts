// Loads the real engine into the page's loader under happy-dom: the script base points at the
// engine's built folder and its files are read from disk.
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { vi } from 'vitest'
import { initEngine } from '@/engine/facade'
import { engineDir } from '../engine/engineFiles'

export async function loadRealEngine(): Promise<void> {
  const scripts = vi
    .spyOn(document, 'querySelectorAll')
    .mockReturnValue([{ src: path.join(engineDir, 'app.js') }] as unknown as NodeListOf<Element>)
  const realFetch = globalThis.fetch
  globalThis.fetch = (async (url: string) => new Response(readFileSync(url))) as typeof fetch
  try {
    await initEngine()
  } finally {
    scripts.mockRestore()
    globalThis.fetch = realFetch
  }
}
