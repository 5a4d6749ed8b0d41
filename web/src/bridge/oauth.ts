import type { OAuthStartPayload, OAuthTokens } from './commands'
import { host } from './host'
import { invoke } from './native'

export type { OAuthTokens } from './commands'

export const OAUTH_REFUSAL = 'OAuth requires Ostrane desktop (browser tessary not supported)'
export const OAUTH_TIMEOUT = 'OAuth flow timed out waiting for browser callback'

/** How long a sign-in waits for the browser to come back to the loopback address. */
export const OAUTH_DEADLINE_MS = 330_000
const POLL_INTERVAL_MS = 1000

/** The token endpoint of the native Google preset; saved with an account signed in there. */
export const GOOGLE_TOKEN_URL = 'https://oauth2.googleapis.com/token'

export interface OAuthProvider {
  id: string
  label: string
  caldavUrlTemplate?: (email: string) => string
  carddavUrlTemplate?: (email: string) => string
  setupHelpUrl: string
}

export const PROVIDERS: readonly OAuthProvider[] = [
  {
    id: 'google',
    label: 'Google',
    caldavUrlTemplate: (email) =>
      `https://apidata.googleusercontent.com/caldav/v2/${encodeURIComponent(email)}/user/`,
    carddavUrlTemplate: (email) =>
      `https://www.googleapis.com/carddav/v1/principals/${encodeURIComponent(email)}/lists/default/`,
    setupHelpUrl: 'https://developers.google.com/workspace/calendar/caldav/v2/guide',
  },
  {
    id: 'microsoft',
    label: 'Microsoft (Outlook / Office 365)',
    setupHelpUrl:
      'https://learn.microsoft.com/en-us/entra/identity-platform/quickstart-register-app',
  },
]

export interface SignInOptions {
  preset?: string
  clientId: string
  clientSecret?: string
  scopes?: string[]
  authUrl?: string
  tokenUrl?: string
}

function refuseOutsideHost(): void {
  if (!host().native) throw new Error(OAUTH_REFUSAL)
}

function tokensOf(answer: OAuthTokens): OAuthTokens {
  return {
    access_token: answer.access_token,
    refresh_token: answer.refresh_token ?? null,
    expires_at: answer.expires_at ?? null,
  }
}

async function openConsentPage(url: string): Promise<void> {
  try {
    await invoke('plugin:opener|open_url', { url })
  } catch (err) {
    console.warn('[OAuth] opener failed, opening in a new window:', err)
    window.open(url, '_blank')
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/**
 * Runs an authorization-code sign-in with a provider: the native side listens for the browser's
 * return; this opens the consent page and waits for the flow to complete.
 */
export async function signInWithProvider(options: SignInOptions): Promise<OAuthTokens> {
  refuseOutsideHost()
  const payload: OAuthStartPayload = {
    client_id: options.clientId,
    client_secret: options.clientSecret,
  }
  if (options.preset) payload.preset = options.preset
  if (options.scopes && options.scopes.length > 0) payload.scopes = options.scopes
  if (options.authUrl) payload.auth_url = options.authUrl
  if (options.tokenUrl) payload.token_url = options.tokenUrl

  const { state, auth_url } = await invoke('oauth_start', { payload })
  await openConsentPage(auth_url)

  const deadline = Date.now() + OAUTH_DEADLINE_MS
  while (Date.now() < deadline) {
    const answer = await invoke('oauth_complete', { stateToken: state })
    if (answer.status === 'complete') return tokensOf(answer)
    await wait(POLL_INTERVAL_MS)
  }
  throw new Error(OAUTH_TIMEOUT)
}

export interface RefreshOptions {
  tokenUrl: string
  clientId: string
  clientSecret?: string
  refreshToken: string
}

/** One refresh-token grant through the native side; its errors pass unchanged. */
export async function refreshToken(options: RefreshOptions): Promise<OAuthTokens> {
  refuseOutsideHost()
  const answer = await invoke('oauth_refresh', {
    payload: {
      token_url: options.tokenUrl,
      client_id: options.clientId,
      client_secret: options.clientSecret,
      refresh_token: options.refreshToken,
    },
  })
  return tokensOf(answer)
}
