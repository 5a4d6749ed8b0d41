import { describe, expect, it } from 'vitest'
import type { AccountConfig } from '@/bridge/imapTypes'
import { GOOGLE_TOKEN_URL } from '@/bridge/oauth'
import {
  afterGoogleSignIn,
  afterRefresh,
  NEEDS_CLIENT_ID,
  NEEDS_REFRESH_FIELDS,
  refreshProblem,
  signInProblem,
} from '@/services/settings/accountOAuth'

const account = (over: Partial<AccountConfig> = {}): AccountConfig => ({
  id: 'a1',
  name: 'Work',
  account_type: 'standard',
  email: 'ann+x@gmail.test',
  imap_host: 'imap.test',
  caldav_url: '',
  carddav_url: null,
  ...over,
})

describe('OAuth in the account editor', () => {
  it('needs a client id to sign in, and three fields to refresh', () => {
    expect(signInProblem(account())).toBe(NEEDS_CLIENT_ID)
    expect(signInProblem(account({ oauth2_client_id: ' id ' }))).toBeNull()
    const ready = {
      oauth2_client_id: 'id',
      oauth2_token_url: 'https://t',
      oauth2_refresh_token: 'r',
    }
    expect(refreshProblem(account(ready))).toBeNull()
    for (const key of Object.keys(ready)) {
      expect(refreshProblem(account({ ...ready, [key]: '' }))).toBe(NEEDS_REFRESH_FIELDS)
    }
  })

  it('a Google sign-in fills empty DAV addresses and keeps set ones', () => {
    const tokens = { access_token: 'at', refresh_token: 'rt', expires_at: 1700000000 }
    const filled = afterGoogleSignIn(account(), tokens)
    expect(filled).toMatchObject({
      oauth2_token: 'at',
      oauth2_refresh_token: 'rt',
      oauth2_token_expires_at: 1700000000,
      oauth2_token_url: GOOGLE_TOKEN_URL,
    })
    expect(filled.caldav_url).toMatch(/\/caldav\/v2\/ann%2Bx%40gmail\.test\/user\/$/)
    expect(filled.carddav_url).toMatch(
      /\/carddav\/v1\/principals\/ann%2Bx%40gmail\.test\/lists\/default\/$/,
    )
    const kept = afterGoogleSignIn(account({ caldav_url: 'https://mine/cal' }), tokens)
    expect(kept.caldav_url).toBe('https://mine/cal')
    expect(afterGoogleSignIn(account({ email: '' }), tokens).carddav_url).toBeNull()
  })

  it('a refresh keeps the old refresh token when none comes back', () => {
    const before = account({ oauth2_token: 'old', oauth2_refresh_token: 'keep' })
    const next = afterRefresh(before, {
      access_token: 'new',
      refresh_token: null,
      expires_at: null,
    })
    expect(next).toMatchObject({ oauth2_token: 'new', oauth2_refresh_token: 'keep' })
    expect(before.oauth2_token).toBe('old')
  })
})
