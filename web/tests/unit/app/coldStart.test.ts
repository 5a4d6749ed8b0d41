import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { endLeftoverSession } from '@/app/coldStart'

let fetchMock: ReturnType<typeof vi.fn>

beforeEach(() => {
  fetchMock = vi.fn(() => Promise.resolve(new Response('')))
  vi.stubGlobal('fetch', fetchMock)
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  localStorage.clear()
})

describe('cold start', () => {
  it.each([['zelvo-resume-urlid'], ['zelvo-resume-username']])(
    'with only %s sends nothing and keeps the key',
    (key) => {
      localStorage.setItem(key, 'value-1234567890')
      endLeftoverSession()
      expect(fetchMock).not.toHaveBeenCalled()
      expect(localStorage.getItem(key)).toBe('value-1234567890')
    },
  )

  it('with both keys sends one bye to the old session and removes them', () => {
    localStorage.setItem('zelvo-resume-urlid', 'ABCDEFGH12345678')
    localStorage.setItem('zelvo-resume-username', 'ann')
    endLeftoverSession()
    expect(fetchMock.mock.calls).toEqual([
      [
        `${window.location.origin}/Session/ABCDEFGH12345678/sync`,
        {
          method: 'POST',
          keepalive: true,
          headers: { 'Content-Type': 'text/xml' },
          body: '<VEXMO><bye id="cold-start-kill"/></VEXMO>',
        },
      ],
    ])
    expect(console.log).toHaveBeenCalledWith(
      '[Main] Cold-start: killing old session ABCDEFGH… before fresh login',
    )
    expect(localStorage.getItem('zelvo-resume-urlid')).toBeNull()
    expect(localStorage.getItem('zelvo-resume-username')).toBeNull()
  })

  it('logs a failed request and goes on', async () => {
    const failure = new TypeError('Failed to fetch')
    fetchMock.mockImplementation(() => Promise.reject(failure))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    localStorage.setItem('zelvo-resume-urlid', 'id/with?odd')
    localStorage.setItem('zelvo-resume-username', 'ann')
    endLeftoverSession()
    expect(fetchMock.mock.calls[0]![0]).toBe(
      `${window.location.origin}/Session/id%2Fwith%3Fodd/sync`,
    )
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith(
        '[Main] Cold-start urlID kill failed (non-fatal):',
        failure,
      ),
    )
  })
})
