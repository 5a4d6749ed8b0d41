import { afterEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, signedIn, xml } from '../protocol/fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { probeHelperStatus, getHelperStatus, resetHelperStatus } =
  await import('@/services/helpers/helperProbe')

afterEach(() => {
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

/** taskStart answers; the search program reports at once unless `silent`. */
function server(options: { silent?: boolean; refuse?: string } = {}) {
  const f = fakeFetch((_, init) => {
    const body = String(init.body)
    const id = /id="(req_\d+)"/.exec(body)?.[1] ?? ''
    const program = /programName="(\w+)"/.exec(body)?.[1]
    if (program === options.refuse) {
      return xml(`<VEXMO><response id="${id}" errorText="unknown program"/></VEXMO>`)
    }
    const event =
      program === 'multimailboxsearch' && !options.silent ? '<taskEvent taskRef="t1"/>' : ''
    return xml(`<VEXMO><taskStart id="${id}" taskRef="t1"/>${event}</VEXMO>`)
  })
  vi.stubGlobal('fetch', f.fetch)
  return f
}

describe('helper probe', () => {
  it('probes the four helpers at once', async () => {
    const f = server({ refuse: 'accessrights' })
    const quiet = vi.spyOn(console, 'log').mockImplementation(() => undefined)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    signedIn(initVEXMOClient({ baseUrl: 'http://server.test' }))
    expect(await probeHelperStatus()).toEqual({
      emailIndex: true,
      fileIndex: true,
      sharingDb: false,
      zoom: false,
    })
    const search = String(f.requests[0]?.init.body)
    const param = /<param>(.*)<\/param>/.exec(search)?.[1] ?? ''
    expect(JSON.parse(param.replace(/&quot;/g, '"'))).toEqual({
      sessionid: 'S1',
      setName: '__probe__',
      query: { filter: '__probe__', filterField: '', mailbox: ['INBOX'], msgFields: ['Subject'] },
    })
    expect(quiet).toHaveBeenCalledWith(
      expect.stringMatching(/^\[SETTINGS-PERF\] probe emailIndex → true in \d+ms$/),
    )
    resetHelperStatus()
    expect(getHelperStatus().emailIndex).toBeNull()
    quiet.mockRestore()
    warn.mockRestore()
  })

  it('the mail index counts as absent when no task event comes within 2 s', async () => {
    vi.useFakeTimers()
    server({ silent: true })
    const quiet = vi.spyOn(console, 'log').mockImplementation(() => undefined)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const client = initVEXMOClient({ baseUrl: 'http://server.test' })
    signedIn(client)
    const probe = probeHelperStatus()
    await vi.advanceTimersByTimeAsync(1999)
    expect(getHelperStatus().emailIndex).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect((await probe).emailIndex).toBe(false)
    expect(client.asyncHandlers.get('taskEvent')).toEqual([])
    quiet.mockRestore()
    warn.mockRestore()
  })
})
