import { beforeEach, describe, expect, it, vi } from 'vitest'

type Registry = typeof import('@/protocol/userState')
let registry: Registry

beforeEach(async () => {
  vi.resetModules()
  registry = await import('@/protocol/userState')
})

// An owner whose drop is the given function and that says it holds nothing.
function own(name: string, drop: () => unknown): void {
  registry.ownUserState(name, { drop, isEmpty: () => true })
}

describe('per-user state owners', () => {
  it('replaces a registered name in place and runs in registration order', async () => {
    const order: string[] = []
    own('prefs', () => order.push('prefs-old'))
    own('mail', async () => {
      await Promise.resolve()
      order.push('mail')
    })
    own('session', () => order.push('session'))
    own('prefs', () => order.push('prefs-new'))
    await registry.dropUserState()
    expect(order).toEqual(['prefs-new', 'mail', 'session'])
  })

  it('logs a failing reset and runs the next ones', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const ran: string[] = []
    const boom = new Error('boom')
    own('mail', () => {
      throw boom
    })
    own('session', () => Promise.reject(new Error('later')))
    own('im', () => ran.push('im'))
    await registry.dropUserState()
    expect(ran).toEqual(['im'])
    expect(error.mock.calls).toEqual([
      ['[Cleanup] Error in mail:', boom],
      ['[Cleanup] Error in session:', new Error('later')],
    ])
    error.mockRestore()
  })
})
