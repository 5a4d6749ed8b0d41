// Whether the server's gateway helper (viewer links, guest uploads) is installed.
import { host } from '@/bridge/host'

const PROBE_TIMEOUT_MS = 3000
const HEALTH_PATH = '/sys/zelvogw.wzqk/health'
const HELPER_MARK = 'zelvo-gateway-helper'

/** The origin of an address, else the page's origin. */
export function originOf(address: string | null | undefined): string {
  try {
    return new URL(address || window.location.origin).origin
  } catch {
    return window.location.origin
  }
}

/** Whether a health answer is the helper's. */
export const isHelperHealth = (answer: string): boolean => answer.includes(HELPER_MARK)

/**
 * Asks the helper's health address on the server at `origin` (by default the stored server
 * address); any failure means it is absent.
 */
export async function probeGatewayHelper(
  origin = originOf(window.localStorage.getItem('vexmo_server')),
): Promise<boolean> {
  try {
    return isHelperHealth(await host().fetchText(`${origin}${HEALTH_PATH}`, PROBE_TIMEOUT_MS))
  } catch (err) {
    console.warn('[Files] gateway helper probe failed:', err)
    return false
  }
}
