import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { SessionRecord } from '@/protocol/loginAnswer'
import { messageOf } from '@/bridge/failure'
import { maskSecrets } from '@/protocol/maskSecrets'
import { sessionPhases } from '@/protocol/sessionPhases'
import {
  completeServerSignIn,
  confirmSecondFactor,
  endConnectedSession,
  endSession,
  offerTotpSecret,
  setTotpSecret,
  signIn,
  startSecondFactor,
} from '@/protocol/signInCalls'

/** The server session of a signed-in user. */
export type Session = SessionRecord

export type X2AuthStep = 'select' | 'code' | 'totp-setup'

export const SERVER_KEY = 'vexmo_server'

function initialServerUrl(): string {
  const configured = (window as { ZELVO_CONFIG?: { serverUrl?: string } }).ZELVO_CONFIG?.serverUrl
  return configured || localStorage.getItem(SERVER_KEY) || ownOriginAsServer()
}

/** The page's own origin names a groupware server only when the page was served over HTTP(S). */
function ownOriginAsServer(): string {
  const { protocol, origin } = window.location
  return protocol === 'http:' || protocol === 'https:' ? origin : ''
}

export const useAuthStore = defineStore('auth', () => {
  const session = ref<Session | null>(null)
  const serverUrl = ref(initialServerUrl())
  const loading = ref(false)
  const error = ref<string | null>(null)
  const x2authRequired = ref(false)
  const x2authStep = ref<X2AuthStep | null>(null)
  const x2authError = ref<string | null>(null)
  const x2authTotpQr = ref<string | null>(null)

  // Held in memory only while a sign-in waits for its second factor.
  let pending: { server: string; userName: string; password: string } | null = null
  let offeredSecret: string | null = null
  let verifying = false

  const isLoggedIn = computed(() => session.value !== null && !x2authRequired.value)
  const userName = computed(() => session.value?.userName ?? '')
  const realName = computed(() => session.value?.realName || userName.value)

  function rememberServer(server: string): void {
    serverUrl.value = server
    localStorage.setItem(SERVER_KEY, server)
  }

  /** The session of the client, once its sign-in is complete. */
  function takeSession(record: SessionRecord | null): void {
    session.value = record ? { ...record } : null
  }

  /** The steps after the server accepted the sign-in (and its second factor). */
  function completeSignIn(
    server: string,
    userName: string,
    password: string,
    cacheErrorLine: string,
  ): Promise<void> {
    return sessionPhases().accepted({ server, userName, password, cacheErrorLine })
  }

  /** Sign-out: no session and no sign-in waiting for its second factor. */
  function forgetSignIn(): void {
    session.value = null
    clearSecondFactor()
  }

  function clearSecondFactor(): void {
    x2authRequired.value = false
    x2authStep.value = null
    x2authError.value = null
    x2authTotpQr.value = null
    offeredSecret = null
    pending = null
    verifying = false
  }

  async function login(server: string, user: string, password: string): Promise<boolean> {
    loading.value = true
    error.value = null
    try {
      await endConnectedSession()
      session.value = null
      clearSecondFactor()
      const record = await signIn(server, user, password)
      if (record.x2authRequired) {
        session.value = { ...record }
        x2authRequired.value = true
        x2authStep.value = 'select'
        x2authError.value = null
        rememberServer(server)
        pending = { server, userName: user, password }
        return true
      }
      await completeSignIn(server, user, password, '[auth] Cache initialization error:')
      return true
    } catch (err) {
      error.value = maskSecrets(messageOf(err, 'Login failed'), [password])
      return false
    } finally {
      loading.value = false
    }
  }

  async function finishSecondFactor(): Promise<void> {
    const held = pending
    if (!held) throw new Error('No sign-in waits for a second factor')
    await completeServerSignIn()
    await completeSignIn(
      held.server,
      held.userName,
      held.password,
      '[auth] Cache init error (post-x2auth):',
    )
    clearSecondFactor()
  }

  async function x2AuthStart(method: string, index?: number): Promise<void> {
    x2authError.value = null
    try {
      if (await startSecondFactor(method, index)) x2authStep.value = 'code'
    } catch (err) {
      const message = messageOf(err, 'x2auth failed')
      if (message !== 'TOTP is not initialized yet') {
        x2authError.value = message
        return
      }
      try {
        const { secret, qr } = await offerTotpSecret()
        offeredSecret = secret
        x2authTotpQr.value = qr ? `data:image/png;base64,${qr}` : null
        x2authStep.value = 'totp-setup'
      } catch (setupErr) {
        x2authError.value = messageOf(setupErr, 'Failed to generate TOTP secret')
      }
    }
  }

  async function x2AuthVerify(code: string): Promise<void> {
    if (verifying) return
    verifying = true
    x2authError.value = null
    try {
      await confirmSecondFactor(code)
      await finishSecondFactor()
    } catch (err) {
      verifying = false
      x2authError.value = messageOf(err, 'Invalid verification code')
    }
  }

  async function x2AuthTotpInit(code: string): Promise<void> {
    if (verifying) return
    verifying = true
    x2authError.value = null
    try {
      await setTotpSecret(offeredSecret ?? '', code)
      await finishSecondFactor()
    } catch (err) {
      verifying = false
      x2authError.value = messageOf(err, 'Invalid TOTP code')
    }
  }

  async function x2AuthCancel(): Promise<void> {
    clearSecondFactor()
    await endSession()
    session.value = null
  }

  /** Signs out: ends the server session, drops every user's state, then shows the sign-in. */
  function logout(): Promise<void> {
    return sessionPhases().signOut()
  }

  return {
    session,
    serverUrl,
    loading,
    error,
    x2authRequired,
    x2authStep,
    x2authError,
    x2authTotpQr,
    isLoggedIn,
    userName,
    realName,
    login,
    x2AuthStart,
    x2AuthVerify,
    x2AuthTotpInit,
    x2AuthCancel,
    logout,
    rememberServer,
    takeSession,
    forgetSignIn,
  }
})
