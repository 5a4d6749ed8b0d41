// The account editor's OAuth: what a Google sign-in or a token refresh changes in the edited copy
// of an account, and what each needs first. Nothing is stored until the account is saved.
import { GOOGLE_TOKEN_URL, PROVIDERS, type OAuthTokens } from '@/bridge/oauth'
import type { AccountConfig } from '@/bridge/imapTypes'

const text = (value: unknown): string =>
  value === null || value === undefined ? '' : String(value).trim()

export const NEEDS_CLIENT_ID = 'Set OAuth2 Client ID first.'
export const NEEDS_REFRESH_FIELDS = 'Refresh requires token URL, client ID, and refresh token.'

/** Why a sign-in cannot start, or null. */
export const signInProblem = (account: AccountConfig): string | null =>
  text(account.oauth2_client_id) ? null : NEEDS_CLIENT_ID

/** Why a refresh cannot start, or null. */
export const refreshProblem = (account: AccountConfig): string | null =>
  text(account.oauth2_refresh_token) &&
  text(account.oauth2_token_url) &&
  text(account.oauth2_client_id)
    ? null
    : NEEDS_REFRESH_FIELDS

function withTokens(account: AccountConfig, tokens: OAuthTokens): AccountConfig {
  const next: AccountConfig = { ...account, oauth2_token: tokens.access_token }
  if (tokens.refresh_token) next.oauth2_refresh_token = tokens.refresh_token
  if (tokens.expires_at !== null && tokens.expires_at !== undefined) {
    next.oauth2_token_expires_at = tokens.expires_at
  }
  return next
}

/** The copy after a Google sign-in: the tokens, the token address, and empty DAV addresses filled. */
export function afterGoogleSignIn(account: AccountConfig, tokens: OAuthTokens): AccountConfig {
  const next = withTokens(account, tokens)
  next.oauth2_token_url = GOOGLE_TOKEN_URL
  const email = text(account.email)
  const google = PROVIDERS.find((p) => p.id === 'google')
  if (email && google) {
    if (!text(next.caldav_url) && google.caldavUrlTemplate) {
      next.caldav_url = google.caldavUrlTemplate(email)
    }
    if (!text(next.carddav_url) && google.carddavUrlTemplate) {
      next.carddav_url = google.carddavUrlTemplate(email)
    }
  }
  return next
}

/** The copy after a refresh: the new access token, and the others when returned. */
export const afterRefresh = (account: AccountConfig, tokens: OAuthTokens): AccountConfig =>
  withTokens(account, tokens)
