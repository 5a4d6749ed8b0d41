import { beforeEach, describe, expect, it, vi } from 'vitest'

const state = vi.hoisted(() => ({ client: null as { getBaseUrl: () => string } | null }))
vi.mock('@/protocol/client', () => ({ currentVEXMOClient: () => state.client }))
vi.mock('@/bridge/host', () => ({ host: () => ({ serverBaseUrl: () => 'ostrane://localhost' }) }))

import { serverBaseUrl } from '@/protocol/serverBase'

describe('the server address of the URLs the page builds', () => {
  beforeEach(() => {
    state.client = null
  })

  // The session's first steps (the files index among them) run inside the client's sign-in,
  // before the address is remembered: the host's answer there is the page's own origin.
  it("is the signing-in client's own address, before anything is remembered", () => {
    state.client = { getBaseUrl: () => 'https://groupware.example' }
    expect(serverBaseUrl()).toBe('https://groupware.example')
  })

  it("is the host's remembered address without a client", () => {
    expect(serverBaseUrl()).toBe('ostrane://localhost')
  })
})
