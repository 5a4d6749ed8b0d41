// Whether the server's gateway helper (viewer links, guest uploads) is installed.
import { host } from '@/bridge/host'
import { proxyFetch } from '@/bridge/proxy'

const PROBE_TIMEOUT_MS = 3000

function serverOrigin(): string {
  const stored = window.localStorage.getItem('vexmo_server') || window.location.origin
  try {
    return new URL(stored).origin
  } catch {
    return window.location.origin
  }
}

async function healthText(url: string): Promise<string> {
  if (host().native) return proxyFetch({ url, method: 'GET', contentType: null, cookie: null })
  const abort = new AbortController()
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS)
  try {
    return await (await fetch(url, { signal: abort.signal })).text()
  } finally {
    clearTimeout(timer)
  }
}

/** Asks the helper's health address; any failure means it is absent. */
export async function probeGatewayHelper(): Promise<boolean> {
  try {
    const text = await healthText(`${serverOrigin()}/sys/zelvogw.wzqk/health`)
    return text.includes('zelvo-gateway-helper')
  } catch (err) {
    console.warn('[Files] gateway helper probe failed:', err)
    return false
  }
}
