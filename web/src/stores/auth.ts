import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import type { SessionRecord } from '@/protocol/loginAnswer'
import { isConnectionLoss, messageOf } from '@/bridge/failure'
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

/** A remembered sign-in whose server did not answer is tried again after this, doubling to the
 * longest wait. */
export const RESUME_RETRY_FIRST_MS = 5000
export const RESUME_RETRY_LONGEST_MS = 60000

/** Where a remembered sign-in stands while the page shows what it kept of the user. */
export type ResumeState = 'signingIn' | 'unreachable'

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
  /** A remembered sign-in runs: the user's kept mail shows while the server is asked. */
  const resuming = ref<ResumeState | null>(null)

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
    resuming.value = null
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

  /** Signs in; a failure is thrown, with the password masked in its text. */
  async function signInOnce(server: string, user: string, password: string): Promise<void> {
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
        return
      }
      await completeSignIn(server, user, password, '[auth] Cache initialization error:')
    } catch (err) {
      error.value = maskSecrets(messageOf(err, 'Login failed'), [password])
      throw err
    } finally {
      loading.value = false
    }
  }

  async function login(server: string, user: string, password: string): Promise<boolean> {
    try {
      await signInOnce(server, user, password)
      return true
    } catch {
      // the failure's text is the store's `error`
      return false
    }
  }

  /**
   * The remembered sign-in of the page's start: the user's kept mail shows at once, beside the
   * sign-in. A server that does not answer is asked again while the kept mail stays; a refused
   * sign-in, or one that needs a second factor, takes the kept mail away and shows the sign-in
   * form. Answers whether a complete session came of it.
   */
  async function resume(server: string, user: string, password: string): Promise<boolean> {
    resuming.value = 'signingIn'
    sessionPhases().resuming(user)
    let wait = RESUME_RETRY_FIRST_MS
    for (;;) {
      try {
        await signInOnce(server, user, password)
        if (!x2authRequired.value) {
          resuming.value = null
          return true
        }
        break
      } catch (err) {
        if (!isConnectionLoss(err) || resuming.value === null) break
        console.warn('[auth] server not reached, showing kept mail:', error.value)
        resuming.value = 'unreachable'
        await new Promise((r) => setTimeout(r, wait))
        wait = Math.min(wait * 2, RESUME_RETRY_LONGEST_MS)
        if (resuming.value === null) return false
      }
    }
    resuming.value = null
    await sessionPhases().resumeEnded()
    return false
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

  /** True once a session exists; false when the remembered sign-in under way ends without one. */
  function whenSignedIn(): Promise<boolean> {
    if (isLoggedIn.value) return Promise.resolve(true)
    if (resuming.value === null) return Promise.resolve(false)
    return new Promise((resolve) => {
      const stop = watch([isLoggedIn, resuming], ([signedIn, underWay]) => {
        if (!signedIn && underWay !== null) return
        stop()
        resolve(signedIn)
      })
    })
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
    resuming,
    isLoggedIn,
    userName,
    realName,
    login,
    resume,
    whenSignedIn,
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
