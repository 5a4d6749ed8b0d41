// The office editor's set-up for the session: the servers from the user's preferences and the
// bridge's access token, got once with the credentials the sign-in handed over.
import { ref } from 'vue'
import { Failure, messageOf } from '@/bridge/failure'
import { prefText } from '@/services/prefs/serverPrefs'
import { httpCall } from '@/services/files/httpCall'

interface Credentials {
  userName: string
  password: string
}

let credentials: Credentials | null = null
let ran = false
let pending: ReturnType<typeof setTimeout> | null = null

/** The layout starts the set-up this long after it is shown. */
export const INIT_DELAY_MS = 3000
const servers = { collaboraUrl: '', bridgeUrl: '', token: '' }

/** Whether the editor can be offered: an office server, a bridge, and a token from it. */
export const officeAvailable = ref(false)

/** The sign-in hands over the user's credentials; the registration uses them once. */
export function holdCredentials(userName: string, password: string): void {
  credentials = { userName, password }
}

/** The session ends: credentials, token and set-up are forgotten, the next user sets up anew. */
export function officeLogout(): void {
  if (pending) clearTimeout(pending)
  pending = null
  credentials = null
  ran = false
  servers.collaboraUrl = ''
  servers.bridgeUrl = ''
  servers.token = ''
  officeAvailable.value = false
}

/** Registers the user with the bridge: its answer's access token. */
export async function registerWithBridge(
  bridgeUrl: string,
  userName: string,
  password: string,
): Promise<string> {
  const answer = await httpCall(`${bridgeUrl.replace(/\/+$/, '')}/register`, {
    method: 'POST',
    body: JSON.stringify({ username: userName, password }),
    contentType: 'application',
    contentSubtype: 'json',
    timeout: 1,
  })
  if (answer.responseCode !== 200) {
    throw new Failure('httpStatus', `HTTP ${answer.responseCode}: ${answer.body}`, {
      status: answer.responseCode,
    })
  }
  let token: unknown
  try {
    token = (JSON.parse(answer.body) as { token?: unknown }).token
  } catch {
    // an answer that is no JSON holds no token: reported as such below
    token = undefined
  }
  if (typeof token !== 'string' || token === '') throw new Failure('other', 'No token in response')
  return token
}

/**
 * Sets the editor up from the preferences: once per session, except that a missing office server
 * lets a later call try again. Without a bridge, or when the bridge refuses the user, the editor
 * stays unavailable.
 */
export async function initOffice(): Promise<void> {
  if (ran) return
  const collaboraUrl = prefText('CollaboraUrl')
  if (!collaboraUrl) {
    console.log('No CollaboraUrl configured, Collabora disabled')
    return
  }
  ran = true
  servers.collaboraUrl = collaboraUrl
  servers.bridgeUrl = prefText('WopiBridgeUrl')
  if (!servers.bridgeUrl) {
    console.log('No WopiBridgeUrl configured, Collabora disabled')
    return
  }
  const held = credentials
  credentials = null
  if (!held) {
    console.warn('Bridge registration failed: no credentials from the sign-in')
    return
  }
  try {
    servers.token = await registerWithBridge(servers.bridgeUrl, held.userName, held.password)
  } catch (err) {
    console.warn(`Bridge registration failed: ${messageOf(err)}`)
    return
  }
  officeAvailable.value = true
}

/** The office server's address and the bridge's token (empty while unavailable). */
export const officeServers = (): { collaboraUrl: string; bridgeUrl: string; token: string } => ({
  ...servers,
})

/** The layout is shown: the set-up runs a little later, once. */
export function scheduleOfficeInit(): void {
  if (ran || pending) return
  pending = setTimeout(() => {
    pending = null
    initOffice().catch((err: unknown) => console.warn('[Office] set-up failed:', messageOf(err)))
  }, INIT_DELAY_MS)
}
