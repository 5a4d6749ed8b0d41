import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const request = vi.fn()
vi.mock('@/protocol/client', () => ({ getVEXMOClient: () => ({ request }) }))

const ui = await import('@/services/uiPrefs')
const { chooseHost } = await import('@/bridge/host')

function storedAnswer(node: string, text: string) {
  return {
    id: 'req_1',
    data: [{ _tagName: 'prefs', _children: [{ _tagName: node, _text: text }] }],
  }
}

beforeEach(() => {
  vi.useFakeTimers()
  request.mockReset()
  request.mockResolvedValue({ id: 'req_1', data: [] })
  ui.cancelPendingSave()
  Object.assign(ui.prefs, ui.UI_PREFERENCE_DEFAULTS)
  window.ZELVO_DESKTOP = true
  chooseHost()
})

afterEach(() => {
  window.ZELVO_DESKTOP = undefined
  vi.useRealTimers()
})

describe('saving UI preferences', () => {
  it('writes five quick collapses as one escaped preference node, a second after the last', async () => {
    ui.setPref('emailListLayout', 'a<b&c>', false)
    for (let i = 0; i < 5; i++) {
      ui.setPref('sidebarCollapsed', !ui.prefs.sidebarCollapsed)
      await vi.advanceTimersByTimeAsync(300)
    }
    expect(request).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(700)
    expect(request).toHaveBeenCalledTimes(1)
    const [operation, { body }] = request.mock.calls[0] as [string, { body: string }]
    expect(operation).toBe('prefsStore')
    expect(body.startsWith('<ZelvoDesktop>{')).toBe(true)
    expect(body.endsWith('}</ZelvoDesktop>')).toBe(true)
    expect(body).toContain('"sidebarCollapsed":true')
    expect(body).toContain('"emailListLayout":"a&lt;b&amp;c&gt;"')
    expect(body.slice('<ZelvoDesktop>'.length, -'</ZelvoDesktop>'.length)).not.toMatch(/[<>]/)
  })

  it('uses the web node outside the desktop build', async () => {
    window.ZELVO_DESKTOP = undefined
    chooseHost()
    await ui.savePreferences()
    expect((request.mock.calls[0]?.[1] as { body: string }).body).toMatch(
      /^<Zelvo>\{.*\}<\/Zelvo>$/,
    )
  })

  it('writes a change made during a running write once that write ends', async () => {
    let finish: (value: unknown) => void = () => undefined
    request.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)))
    const first = ui.savePreferences()
    ui.setPref('theme', 'dark', false)
    await ui.savePreferences()
    expect(request).toHaveBeenCalledTimes(1)
    finish({ id: 'req_1', data: [] })
    await first
    expect(request).toHaveBeenCalledTimes(2)
    expect((request.mock.calls[1]?.[1] as { body: string }).body).toContain('"theme":"dark"')
  })

  it('logs a failed write and does not throw', async () => {
    request.mockRejectedValueOnce(new Error('Not connected'))
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await ui.savePreferences()
    expect(error).toHaveBeenCalledWith('[Prefs] Failed to save:', expect.any(Error))
    expect(ui.prefsState.saving).toBe(false)
    error.mockRestore()
  })

  it('drops a scheduled write when cancelled', async () => {
    ui.setPref('sidebarCollapsed', true)
    ui.cancelPendingSave()
    await vi.advanceTimersByTimeAsync(2000)
    expect(request).not.toHaveBeenCalled()
  })
})

describe('loading UI preferences', () => {
  it('spreads the stored record over the defaults', async () => {
    ui.setPref('readingPaneWidth', 900, false)
    request.mockResolvedValueOnce(
      storedAnswer('ZelvoDesktop', '{"sidebarCollapsed":true,"theme":"dark"}'),
    )
    const loaded = await ui.loadPreferences()
    expect(loaded).toMatchObject({ sidebarCollapsed: true, theme: 'dark', readingPaneWidth: 550 })
    expect(ui.prefs.theme).toBe('dark')
    expect(ui.prefsState.loaded).toBe(true)
  })

  it.each([
    ['a record that is no JSON', storedAnswer('ZelvoDesktop', '{oops'), '[Prefs] Failed to parse:'],
    ['a failed request', new Error('HTTP 500'), '[Prefs] Failed to load:'],
  ])('keeps the defaults after %s', async (_case, answer, log) => {
    if (answer instanceof Error) request.mockRejectedValueOnce(answer)
    else request.mockResolvedValueOnce(answer)
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    ui.prefsState.loaded = false
    expect(await ui.loadPreferences()).toEqual(ui.UI_PREFERENCE_DEFAULTS)
    expect(error).toHaveBeenCalledWith(log, expect.anything())
    expect(ui.prefsState.loaded).toBe(true)
    error.mockRestore()
  })
})
