import { forgetSecret, rememberSecret } from '@/bridge/secretValues'
import { maskSecrets } from './maskSecrets'
import { ownUserState } from './userState'

declare const __ZELVO_DEBUG_AUTO__: boolean | undefined

export const DEBUG_KEY = 'zelvo-debug-vexmo'

let override: boolean | null = null
const secrets = new Set<string>()

function automaticDebug(): boolean {
  return typeof __ZELVO_DEBUG_AUTO__ !== 'undefined' && __ZELVO_DEBUG_AUTO__ === true
}

export function traceEnabled(): boolean {
  if (override !== null) return override
  let stored: string | null
  try {
    stored = localStorage.getItem(DEBUG_KEY)
  } catch {
    // Storage the page may not read counts as no choice made.
    stored = null
  }
  if (automaticDebug()) return stored !== '0'
  return stored === '1'
}

/**
 * Values that must never appear in a trace line or in the console capture (session ids,
 * passwords, codes, one-time-code secrets).
 */
export function addTraceSecret(value: string | null | undefined): void {
  if (!value) return
  secrets.add(value)
  rememberSecret(value)
}

export function clearTraceSecrets(): void {
  for (const value of secrets) forgetSecret(value)
  secrets.clear()
}

/** The text with every known secret and every secret-looking attribute or query value masked. */
export function maskTrace(text: string): string {
  let out = maskSecrets(text, [...secrets])
  out = out.replace(
    /\b(password|oldPassword|newPassword|secret|code|urlID|sessionId)="[^"]*"/gi,
    '$1="***"',
  )
  out = out.replace(/(<(?:x2AuthComplete|code)\b[^>]*>)[^<]*/g, '$1***')
  out = out.replace(/\/Session\/[^/?\s]+/g, '/Session/***')
  return out
}

export function trace(area: string, text: string, raw?: string): void {
  if (!traceEnabled()) return
  const size = raw === undefined ? '' : ` (${raw.length} chars)`
  console.log(`[zelvo-debug] ${area} ${maskTrace(text)}${size}`)
}

interface DebugHandle {
  on(): void
  off(): void
  test(): void
  readonly enabled: boolean
  readonly key: string
}

const handle: DebugHandle = {
  on() {
    override = true
  },
  off() {
    override = false
  },
  test() {
    trace('test', 'debug trace is on')
  },
  get enabled() {
    return traceEnabled()
  },
  get key() {
    return DEBUG_KEY
  },
}

;(window as unknown as { __zelvoDebug: DebugHandle }).__zelvoDebug = handle

ownUserState('traceSecrets', { drop: clearTraceSecrets, isEmpty: () => secrets.size === 0 })
