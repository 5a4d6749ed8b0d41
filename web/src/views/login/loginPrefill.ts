import {
  getPasswordMode,
  getStoredCredentials,
  getStoredLogin,
  type PasswordMode,
} from '@/bridge/credentials'

export interface Prefill {
  server?: string
  userName?: string
  password?: string
  /** Sign in at once (the server's sign-up hand-over, or a remembered password). */
  autoSubmit: 'signup' | 'persistent' | null
}

const SIGNUP_USER = 'zelvo-signup-user'
const SIGNUP_PASS = 'zelvo-signup-pass'

function sameServer(a: string, b: string): boolean {
  return a.replace(/\/+$/, '') === b.replace(/\/+$/, '')
}

/** The query of the location hash ("#/login?server=…&user=…"), or null without one. */
function hashQuery(): URLSearchParams | null {
  const hash = window.location.hash
  const mark = hash.indexOf('?')
  return mark < 0 ? null : new URLSearchParams(hash.slice(mark + 1))
}

/**
 * What the sign-in form starts with: the sign-up hand-over, a server named in the location hash,
 * or the stored login. A stored password is filled only for the server it belongs to.
 */
export function readPrefill(): Prefill {
  const signupUser = sessionStorage.getItem(SIGNUP_USER)
  const signupPass = sessionStorage.getItem(SIGNUP_PASS)
  if (signupUser !== null && signupPass !== null) {
    sessionStorage.removeItem(SIGNUP_USER)
    sessionStorage.removeItem(SIGNUP_PASS)
    return { userName: signupUser, password: signupPass, autoSubmit: 'signup' }
  }
  const mode: PasswordMode = getPasswordMode()
  const query = hashQuery()
  const server = query?.get('server')
  if (query && server) {
    const prefill: Prefill = { server, autoSubmit: null }
    localStorage.setItem('vexmo_server', server)
    const user = query.get('user')
    if (user) prefill.userName = user
    window.location.hash = '#/login'
    const stored = mode === 'persistent' ? getStoredCredentials() : null
    if (stored && sameServer(stored.server, server)) prefill.password = stored.password
    return prefill
  }
  const login = getStoredLogin()
  const prefill: Prefill = { autoSubmit: null }
  if (login?.server) prefill.server = login.server
  if (login?.username) prefill.userName = login.username
  if (mode === 'persistent') {
    const stored = getStoredCredentials()
    if (stored?.password) prefill.password = stored.password
  }
  if (mode === 'persistent' && prefill.userName && prefill.password) {
    prefill.autoSubmit = 'persistent'
  }
  return prefill
}
