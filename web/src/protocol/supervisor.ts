import { ref } from 'vue'
import { proxyFetchStatus } from '@/bridge/proxy'
import { Failure, isKind, messageOf } from '@/bridge/failure'
import { getStoredCredentials } from '@/bridge/credentials'
import { isBulkOperationActive } from './bulkGate'
import { currentVEXMOClient, getVEXMOClient, VEXMOClient } from './client'
import { NETWORK_ERROR_EVENT, NETWORK_RECOVERED_EVENT } from './events'
import { maskSecrets } from './maskSecrets'
import { setSessionRecovery } from './sessionLoss'
import { sessionPhases } from './sessionPhases'
import { trace } from './debugTrace'
import { ownUserState } from './userState'

export type SessionState = 'disconnected' | 'active' | 'error' | 'expired'

export interface SessionEvent {
  type: 'stateChange'
  state: SessionState
  reason: string
}

export const HEARTBEAT_INTERVAL_MS = 10000
export const HEARTBEAT_SKIP_MS = 30000
export const NOOP_LIMIT_MS = 45000
export const RECOVERY_LIMIT_MS = 60000

let state: SessionState = 'disconnected'
export const sessionStateRef = ref<SessionState>('disconnected')
const listeners = new Set<(event: SessionEvent) => void>()

let heartbeatTimer: ReturnType<typeof setTimeout> | null = null
let stopped = true
let checkInFlight = false
let recovery: Promise<boolean> | null = null
// null until the first report of this page life
let lastConnected: boolean | null = null

function setState(next: SessionState, reason: string): void {
  if (next === state) return
  state = next
  sessionStateRef.value = next
  trace('session', `state ${next} (${reason})`)
  for (const listener of [...listeners]) {
    try {
      listener({ type: 'stateChange', state: next, reason })
    } catch (err) {
      console.error('[Session] Event handler error:', err)
    }
  }
}

export function getSessionState(): SessionState {
  return state
}

export function isSessionActive(): boolean {
  return state === 'active'
}

export function onSessionEvent(listener: (event: SessionEvent) => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

// Connection reports

/** A change of the connection; `first` marks the first report of this page life. */
export interface ConnectionReport {
  connected: boolean
  first: boolean
  reason?: string
}

const connectionListeners = new Set<(report: ConnectionReport) => void>()

/** Follows the changes of the connection (the notices of the notification window show them). */
export function onConnectionReport(listener: (report: ConnectionReport) => void): () => void {
  connectionListeners.add(listener)
  return () => connectionListeners.delete(listener)
}

function reportConnection(connected: boolean, reason?: string): void {
  if (connected === lastConnected) return
  const first = lastConnected === null
  lastConnected = connected
  for (const listener of [...connectionListeners]) listener({ connected, first, reason })
}

// Heartbeat

function schedule(delay: number): void {
  if (heartbeatTimer !== null) clearTimeout(heartbeatTimer)
  heartbeatTimer = setTimeout(() => {
    heartbeatTimer = null
    void noop().finally(() => {
      if (!stopped && heartbeatTimer === null) schedule(HEARTBEAT_INTERVAL_MS)
    })
  }, delay)
}

export function startHeartbeat(firstDelayMs = HEARTBEAT_INTERVAL_MS): void {
  if (heartbeatTimer !== null) clearTimeout(heartbeatTimer)
  heartbeatTimer = null
  stopped = false
  setState('active', 'heartbeat started')
  reportConnection(true)
  schedule(firstDelayMs)
}

export function stopHeartbeat(): void {
  stopped = true
  if (heartbeatTimer !== null) clearTimeout(heartbeatTimer)
  heartbeatTimer = null
}

export function kickHeartbeat(reason = 'manual kick'): void {
  if (stopped || checkInFlight) return
  trace('session', `heartbeat kick (${reason})`)
  schedule(0)
}

export function initializeSession(): void {
  startHeartbeat(HEARTBEAT_INTERVAL_MS)
}

/** One heartbeat check: true when the session answered (or answered lately). */
export async function noop(): Promise<boolean> {
  // A check waits behind a bulk operation's queue; it would count that wait as a lost server.
  if (checkInFlight || isBulkOperationActive()) return state === 'active'
  const client = currentVEXMOClient()
  if (
    client &&
    state === 'active' &&
    Date.now() - client.lastRequestSuccessAt < HEARTBEAT_SKIP_MS
  ) {
    return true
  }
  checkInFlight = true
  let limit: ReturnType<typeof setTimeout> | null = null
  try {
    const wall = new Promise<never>((_, reject) => {
      limit = setTimeout(
        () => reject(new Failure('timedOut', 'noop wall-clock timeout')),
        NOOP_LIMIT_MS,
      )
    })
    await Promise.race([getVEXMOClient().request('noop'), wall])
    setState('active', 'heartbeat success')
    reportConnection(true)
    const current = getVEXMOClient()
    if (current.isAsyncPollStuck()) current.kickAsyncPoll()
    return true
  } catch (err) {
    const message = messageOf(err, 'noop failed')
    if (isKind(err, 'sessionRecovered')) {
      setState('active', 'heartbeat recovered via request path')
      reportConnection(true)
      return true
    }
    console.warn('[noop] FAILED:', message)
    setState('error', message)
    reportConnection(false, message)
    return false
  } finally {
    if (limit !== null) clearTimeout(limit)
    checkInFlight = false
  }
}

export const checkSession = noop

// Network events of the protocol client

window.addEventListener(NETWORK_ERROR_EVENT, (event) => {
  const detail = (event as CustomEvent<{ message?: string } | undefined>).detail
  const message = detail?.message || 'network error'
  if (isBulkOperationActive()) {
    console.log('[net] error suppressed (bulk op in progress):', message)
    return
  }
  console.warn('[net] error:', message)
  if (state !== 'expired' && state !== 'disconnected') setState('error', message)
  reportConnection(false, message)
  kickHeartbeat('network-error event')
})

window.addEventListener(NETWORK_RECOVERED_EVENT, () => {
  console.log('[net] recovered')
  if (state !== 'active') setState('active', 'async-poll recovered')
  reportConnection(true)
  kickHeartbeat('network-recovered event')
})

// Recovery

async function tierOne(client: VEXMOClient): Promise<boolean> {
  const base = client.getBaseUrl()
  const id = client.getSessionId()
  if (!base || !id) return false
  try {
    const answer = await proxyFetchStatus({
      url: `${base}/Session/${id}/sync`,
      method: 'POST',
      body: VEXMOClient.RECOVER_DOCUMENT,
      contentType: 'text/xml',
      cookie: null,
    })
    return (
      answer.status >= 200 &&
      answer.status <= 299 &&
      !answer.body.includes('errorText') &&
      !answer.body.includes('<bye')
    )
  } catch (err) {
    console.warn('[recover] Tier-1 proxy_fetch_status threw:', messageOf(err, ''))
    return false
  }
}

async function tierTwo(client: VEXMOClient): Promise<boolean> {
  const credentials = getStoredCredentials()
  if (!credentials?.password) {
    console.warn(
      '[recover] Tier-2 skipped — getStoredCredentials returned no password (mode/keyring/heap-GC issue)',
    )
    return false
  }
  try {
    const session = await client.login(credentials.username, credentials.password)
    if (session.x2authRequired) {
      throw new Error('the account asks for a second factor')
    }
    return Boolean(session.urlID)
  } catch (err) {
    const message = maskSecrets(messageOf(err, ''), [credentials.password])
    console.warn('[recover] Tier-2 single attempt failed:', message)
    return false
  }
}

async function doRecover(): Promise<boolean> {
  let folders: string[] = []
  try {
    folders = sessionPhases().openFolders()
  } catch (err) {
    console.error('[recover] open folders unavailable:', err)
  }
  const client = currentVEXMOClient()
  if (client && (await tierOne(client))) {
    setState('active', 'session recovered (urlID resume)')
    await sessionPhases().recovered(client, folders)
    return true
  }
  if (client && (await tierTwo(client))) {
    setState('active', 'session recovered (relogin)')
    await sessionPhases().recovered(client, folders)
    return true
  }
  console.warn('[recover] doRecover EXIT both tiers failed')
  return false
}

/** Recovers a lost session (one recovery at a time, at most 60 s), else declares it expired. */
export function triggerSessionExpired(reason = 'Session expired'): Promise<boolean> {
  if (recovery) return recovery
  recovery = (async () => {
    let limit: ReturnType<typeof setTimeout> | null = null
    const wall = new Promise<boolean>((resolve) => {
      limit = setTimeout(() => {
        console.warn('[recover] wall-clock timeout — doRecover hung, forcing retry cycle')
        resolve(false)
      }, RECOVERY_LIMIT_MS)
    })
    const recovered = await Promise.race([doRecover(), wall])
    if (limit !== null) clearTimeout(limit)
    if (recovered) {
      reportConnection(true)
    } else {
      setState('expired', reason)
      reportConnection(false, reason)
    }
    return recovered
  })().finally(() => {
    recovery = null
  })
  return recovery
}

setSessionRecovery(triggerSessionExpired)

/** Sign-out: the heartbeat stops and the state becomes "disconnected". */
export function cleanupSession(): void {
  stopHeartbeat()
  checkInFlight = false
  lastConnected = null
  setState('disconnected', 'logout')
}

ownUserState('session', {
  drop: cleanupSession,
  isEmpty: () =>
    stopped && heartbeatTimer === null && lastConnected === null && state === 'disconnected',
})
