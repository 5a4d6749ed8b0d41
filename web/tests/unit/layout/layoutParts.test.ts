import { describe, expect, it, vi } from 'vitest'
import { isLinkActive } from '@/views/layout/navLinks'
import { runMountSteps } from '@/views/layout/mountSteps'

describe('link highlight', () => {
  it.each([
    ['/', '/', true],
    ['/', '/calendar', false],
    ['/calendar', '/calendar', true],
    ['/calendar', '/calendar/week', true],
    ['/tasks', '/', false],
  ])('%s at %s → %s', (link, path, active) => {
    expect(isLinkActive(link, path)).toBe(active)
  })

  it('highlights nothing while an external account is shown', () => {
    expect(isLinkActive('/', '/', true)).toBe(false)
  })
})

describe('mount steps', () => {
  it('runs every step in order; a failure is logged and the next one runs', async () => {
    const order: string[] = []
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await runMountSteps([
      { name: 'first', run: () => order.push('first') },
      {
        name: 'broken',
        run: async () => {
          order.push('broken')
          throw new Error('boom')
        },
      },
      { name: 'last', run: () => order.push('last') },
    ])
    expect(order).toEqual(['first', 'broken', 'last'])
    expect(error).toHaveBeenCalledWith('[MainLayout] broken failed:', expect.any(Error))
    error.mockRestore()
  })
})
