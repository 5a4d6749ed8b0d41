import { beforeEach, describe, expect, it, vi } from 'vitest'

type Registry = typeof import('@/app/resetRegistry')
let registry: Registry

beforeEach(async () => {
  vi.resetModules()
  registry = await import('@/app/resetRegistry')
})

describe('reset registry', () => {
  it('replaces a registered name in place and runs in registration order', async () => {
    const order: string[] = []
    registry.registerReset('prefs', () => order.push('prefs-old'))
    registry.registerReset('mail', async () => {
      await Promise.resolve()
      order.push('mail')
    })
    registry.registerReset('session', () => order.push('session'))
    registry.registerReset('prefs', () => order.push('prefs-new'))
    await registry.runResets()
    expect(order).toEqual(['prefs-new', 'mail', 'session'])
  })

  it('logs a failing reset and runs the next ones', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const ran: string[] = []
    const boom = new Error('boom')
    registry.registerReset('mail', () => {
      throw boom
    })
    registry.registerReset('session', () => Promise.reject(new Error('later')))
    registry.registerReset('im', () => ran.push('im'))
    await registry.runResets()
    expect(ran).toEqual(['im'])
    expect(error.mock.calls).toEqual([
      ['[Cleanup] Error in mail:', boom],
      ['[Cleanup] Error in session:', new Error('later')],
    ])
    error.mockRestore()
  })
})
