import { host } from './host'
import { invoke } from './native'
import { forgetSecret, rememberSecret } from './secretValues'

export type PasswordMode = 'persistent' | 'session' | 'none'

export interface StoredLogin {
  server: string
  username: string
}

export interface StoredCredentials extends StoredLogin {
  password: string
}

const MODE_KEY = 'zelvo-pw-mode'
const LOGIN_KEY = 'zelvo-desktop-credentials'
/** Kept by another kind of desktop host; this one only ever removes it. */
const PROTECTED_PW_KEY = 'zelvo-desktop-pw'
const KEYRING_KEY = 'zelvo-password'

const MODES: readonly PasswordMode[] = ['persistent', 'session', 'none']

let memoryPassword: string | null = null

function keepPassword(password: string): void {
  if (memoryPassword !== password) forgetSecret(memoryPassword)
  memoryPassword = password
  rememberSecret(password)
}

function forgetPassword(): void {
  forgetSecret(memoryPassword)
  memoryPassword = null
}

async function deleteKeyringEntry(): Promise<void> {
  if (!host().native) return
  try {
    await invoke('delete_credential', { key: KEYRING_KEY })
  } catch {
    // A keyring that cannot delete holds nothing the page relies on.
  }
}

export function getPasswordMode(): PasswordMode {
  if (!host().desktop) return 'none'
  const stored = localStorage.getItem(MODE_KEY)
  if (MODES.includes(stored as PasswordMode)) return stored as PasswordMode
  return host().native ? 'persistent' : 'session'
}

/** Stores the mode; the keyring and memory give up what the new mode does not keep. */
export async function setPasswordMode(mode: PasswordMode): Promise<void> {
  localStorage.setItem(MODE_KEY, mode)
  if (mode !== 'session') forgetPassword()
  if (mode !== 'persistent') {
    localStorage.removeItem(PROTECTED_PW_KEY)
    await deleteKeyringEntry()
  }
}

/** Start-up: in mode "persistent" inside the host, the keyring's password is kept in memory. */
export async function preloadCredentials(): Promise<void> {
  if (!host().native || memoryPassword !== null) return
  try {
    if (getPasswordMode() !== 'persistent') return
    const password = await invoke('get_credential', { key: KEYRING_KEY })
    if (password) keepPassword(password)
  } catch (err) {
    console.warn('[Desktop] Keyring pre-load failed:', err)
  }
}

/** After a successful sign-in: remembers the login, and the password as the mode allows. */
export async function storeCredentials(
  server: string,
  username: string,
  password: string,
): Promise<void> {
  if (!host().desktop) return
  try {
    localStorage.setItem(LOGIN_KEY, JSON.stringify({ server, username }))
    const mode = getPasswordMode()
    if (mode === 'persistent') {
      keepPassword(password)
      if (host().native) {
        invoke('store_credential', { key: KEYRING_KEY, value: password }).catch((err: unknown) =>
          console.warn('[Desktop] Keyring storage failed:', err),
        )
      }
      return
    }
    if (mode === 'session') keepPassword(password)
    else forgetPassword()
    localStorage.removeItem(PROTECTED_PW_KEY)
    await deleteKeyringEntry()
  } catch (err) {
    console.error('[Desktop] Failed to store credentials:', err)
  }
}

function readLogin(): StoredLogin | null {
  const text = localStorage.getItem(LOGIN_KEY)
  if (text === null) return null
  const value: unknown = JSON.parse(text)
  if (value === null || typeof value !== 'object') throw new Error('stored login is not an object')
  const { server, username } = value as Record<string, unknown>
  return { server: String(server ?? ''), username: String(username ?? '') }
}

export function getStoredCredentials(): StoredCredentials | null {
  if (!host().desktop) return null
  try {
    const login = readLogin()
    if (!login || getPasswordMode() === 'none' || !memoryPassword) return null
    return { ...login, password: memoryPassword }
  } catch (err) {
    console.warn('[Desktop] Failed to get credentials:', err)
    return null
  }
}

export function getStoredLogin(): StoredLogin | null {
  try {
    return readLogin()
  } catch (err) {
    console.warn('[Desktop] Failed to get credentials:', err)
    return null
  }
}

/** Sign-out: the password leaves memory; the keyring keeps it only in mode "persistent". */
export async function clearStoredCredentials(): Promise<void> {
  forgetPassword()
  if (getPasswordMode() === 'persistent') return
  localStorage.removeItem(PROTECTED_PW_KEY)
  await deleteKeyringEntry()
}

export function canAutoRelogin(): boolean {
  return host().desktop && getStoredCredentials() !== null
}
