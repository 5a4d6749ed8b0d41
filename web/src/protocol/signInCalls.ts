// The sign-in's calls to the server: the password, the second factor and the ends of a session.
import { currentVEXMOClient, initVEXMOClient, type VEXMOClient } from './client'
import type { SessionRecord } from './loginAnswer'
import { sessionPhases } from './sessionPhases'

// The answer elements of a started second factor, by the names servers give them.
const X2AUTH_ANSWERS = ['x2auth', 'x2Auth', 'x2AuthStart', 'x2authStart']

function client(): VEXMOClient {
  const current = currentVEXMOClient()
  if (!current) throw new Error('VEXMO client not initialized')
  return current
}

/** Ends the current session if it is connected; a failure does not stop a new sign-in. */
export async function endConnectedSession(): Promise<void> {
  const previous = currentVEXMOClient()
  if (previous?.isConnected()) await previous.logout().catch(() => undefined)
}

/** Ends the current session, if any; a failure leaves nothing to do. */
export async function endSession(): Promise<void> {
  await currentVEXMOClient()
    ?.logout()
    .catch(() => undefined)
}

/** Signs in with a new client of `server`; the record may ask for a second factor. */
export function signIn(server: string, userName: string, password: string): Promise<SessionRecord> {
  const fresh = initVEXMOClient({ baseUrl: server })
  sessionPhases().beforeSignIn()
  return fresh.login(userName, password)
}

/**
 * Starts the second factor of `method`. Resolves true when the user enters a code next, false
 * when the server confirms without one.
 */
export async function startSecondFactor(method: string, index?: number): Promise<boolean> {
  const answer = await client().x2AuthStart(method, index)
  const element = answer.find((e) => X2AUTH_ANSWERS.includes(e._tagName))
  return !element || element.user === '1' || element.background === '1'
}

export function confirmSecondFactor(code: string): Promise<void> {
  return client().x2AuthComplete(code)
}

/** A new one-time-code secret for the user to take into an authenticator app. */
export function offerTotpSecret(): Promise<{ secret: string; qr: string | null }> {
  return client().totpGenerateSecret()
}

export function setTotpSecret(secret: string, code: string): Promise<void> {
  return client().totpSetSecret(secret, code)
}

/** Completes a sign-in whose second factor the server accepted. */
export function completeServerSignIn(): Promise<void> {
  return client().completeLogin()
}
