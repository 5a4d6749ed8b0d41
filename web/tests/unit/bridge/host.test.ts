import { afterEach, describe, expect, it, vi } from 'vitest'
import { chooseHost, host, type Host } from '@/bridge/host'
import { installFakeHost, type FakeHost } from './fakeHost'

let fake: FakeHost | null = null

afterEach(() => {
  fake?.uninstall()
  fake = null
  delete window.ZELVO_DESKTOP
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  localStorage.clear()
  chooseHost()
})

describe('the host chosen at start', () => {
  it.each([
    ['inside the program', true, false, { native: true, desktop: true }],
    ['a page marked as desktop', false, true, { native: false, desktop: true }],
    ['a plain browser', false, false, { native: false, desktop: false }],
  ])('%s', (_, inside, marked, expected) => {
    if (inside) fake = installFakeHost()
    if (marked) window.ZELVO_DESKTOP = true
    const chosen = chooseHost()
    expect({ native: chosen.native, desktop: chosen.desktop }).toEqual(expected)
    expect(host()).toBe(chosen)
  })

  it('stays as chosen until chosen again', () => {
    expect(chooseHost().native).toBe(false)
    fake = installFakeHost()
    expect(host().native).toBe(true)
    delete window.__OSTRANE_INTERNALS__
    expect(host().native).toBe(true)
    expect(chooseHost().native).toBe(false)
  })
})

type Operation = [string, (h: Host) => Promise<unknown>, string, Record<string, unknown>]

const url = 'https://gw.example/Session/s1/MIME/INBOX/7/'
const operations: Operation[] = [
  ['download', (h) => h.downloadBase64(url), 'download_file_base64', { url }],
  ['fetch', (h) => h.fetchBase64(url), 'proxy_fetch_base64', { url }],
  [
    'fetch text',
    (h) => h.fetchText(url, 3000),
    'proxy_fetch',
    { url, method: 'GET', contentType: null, cookie: null },
  ],
  ['open a link', (h) => h.openExternal(url), 'open_url', { url }],
  [
    'save a download',
    (h) => h.saveDownload(url, 'a b.pdf'),
    'download_to_disk',
    { url, suggestedFilename: 'a b.pdf' },
  ],
  ['copy text', (h) => h.copyText('x\ny'), 'copy_to_clipboard', { text: 'x\ny' }],
  [
    'stage',
    (h) => h.stagedBlobs.stage('k1', 'AAEC'),
    'blob_stage',
    { key: 'k1', dataBase64: 'AAEC' },
  ],
  ['read staged', (h) => h.stagedBlobs.read('k1'), 'blob_read', { key: 'k1' }],
  ['remove staged', (h) => h.stagedBlobs.remove('k1'), 'blob_delete', { key: 'k1' }],
  ['clear staged', (h) => h.stagedBlobs.clear(), 'blob_clear_all', {}],
]

describe('what the host does', () => {
  it.each(operations)('%s: inside the program, one native command', async (_, run, cmd, args) => {
    fake = installFakeHost()
    fake.answers[cmd] = 'AAEC'
    const fetch = vi.fn()
    vi.stubGlobal('fetch', fetch)
    await run(host())
    expect(fake.calls).toEqual([{ cmd, args }])
    expect(fetch).not.toHaveBeenCalled()
  })

  it('in a browser, the page fetches and opens itself, with its cookies where the server needs them', async () => {
    chooseHost()
    const fetch = vi.fn(async () => new Response(new Uint8Array([0, 1, 2])))
    vi.stubGlobal('fetch', fetch)
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await expect(host().downloadBase64(url)).resolves.toBe('AAEC')
    await expect(host().fetchBase64(url)).resolves.toBe('AAEC')
    await host().openExternal(url)
    expect(fetch.mock.calls).toEqual([[url, { credentials: 'include' }], [url]])
    expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer')
  })

  it.each([
    ['download', (h: Host) => h.downloadBase64(url), 'Download failed: 404 Not Found'],
    ['fetch', (h: Host) => h.fetchBase64(url), '404 Not Found'],
  ])('in a browser, a failed %s rejects with its status', async (_, run, text) => {
    chooseHost()
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 404, statusText: 'Not Found' })),
    )
    await expect(run(host())).rejects.toThrow(text)
  })

  it('in a browser, a text fetch skips the cache and gives up after its time', async () => {
    chooseHost()
    vi.useFakeTimers()
    const fetch = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_, reject) =>
          init.signal?.addEventListener('abort', () => reject(new Error('aborted'))),
        ),
    )
    vi.stubGlobal('fetch', fetch)
    const answer = host().fetchText(url, 3000)
    const failed = expect(answer).rejects.toThrow('aborted')
    await vi.advanceTimersByTimeAsync(3000)
    await failed
    expect(fetch.mock.calls[0]?.[1]).toMatchObject({ cache: 'no-store' })
    vi.useRealTimers()
  })

  it("in a browser, a download is fetched and saved from the page's own address", async () => {
    chooseHost()
    vi.useFakeTimers()
    const fetch = vi.fn(async () => new Response('bytes'))
    vi.stubGlobal('fetch', fetch)
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:page/1')
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined)
    const clicked: { href: string; download: string }[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push({ href: this.href, download: this.download })
    })
    await host().saveDownload(url, 'a b.pdf')
    expect(fetch).toHaveBeenCalledWith(url, { credentials: 'omit' })
    expect(clicked).toEqual([{ href: 'blob:page/1', download: 'a b.pdf' }])
    await vi.advanceTimersByTimeAsync(60_000)
    expect(revoked).toHaveBeenCalledWith('blob:page/1')
    vi.useRealTimers()
  })

  it('in a browser, a download that cannot be fetched is opened for the browser', async () => {
    chooseHost()
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 403, statusText: 'Forbidden' })),
    )
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await host().saveDownload(url, 'a b.pdf')
    expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer')
  })
})
