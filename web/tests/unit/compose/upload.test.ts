import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeFetch, fakeInvoke, resetHost, signedIn } from '../protocol/fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { fileForm, uploadBlob } = await import('@/services/compose/upload')

// Bytes no text body could carry, and a line that looks like a boundary.
const bytes = new Uint8Array([0, 0xff, 0xfe, 0x80, 13, 10, 45, 45, 13, 0x7f, 0xc3])
const latin1 = (b: Uint8Array) => Array.from(b, (c) => String.fromCharCode(c)).join('')
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0))

function client() {
  const c = initVEXMOClient({ baseUrl: 'http://server.test/' })
  signedIn(c)
  return c
}

afterEach(() => vi.unstubAllGlobals())
beforeEach(() => resetHost())

describe('the upload form', () => {
  it('holds the file field with its name, type and exact bytes between two boundaries', () => {
    const form = fileForm('fileData', 'Q3_report_final_.bin', 'application/pdf', bytes)
    const mark = /^multipart\/form-data; boundary=(\S+)$/.exec(form.contentType)?.[1] ?? ''
    expect(mark).toMatch(/^----ZelvoFormBoundary[0-9a-f]{32}$/)
    expect(latin1(form.body)).toBe(
      `--${mark}\r\n` +
        'Content-Disposition: form-data; name="fileData"; filename="Q3_report_final_.bin"\r\n' +
        'Content-Type: application/pdf\r\n\r\n' +
        latin1(bytes) +
        `\r\n--${mark}--\r\n`,
    )
    expect(fileForm('f', 'x', '', bytes).contentType).not.toBe(form.contentType)
    expect(latin1(fileForm('f', 'x', '', bytes).body)).toContain(
      'Content-Type: application/octet-stream\r\n',
    )
  })
})

describe('uploading', () => {
  it("goes by the page's own fetch: the form's bytes to the upload address of the id answered", async () => {
    const f = fakeFetch(() => new Response('<VEXMO/>', { status: 200 }))
    vi.stubGlobal('fetch', f.fetch)
    client()
    const id = await uploadBlob(new Blob([bytes], { type: 'image/png' }), 'Q3 report (final).png')
    expect(id).toMatch(/^\d{1,9}$/)
    const sent = f.requests[0]!
    expect(sent.url).toBe(`http://server.test/Session/S1/UPLOAD/${id}`)
    expect(sent.init.method).toBe('POST')
    const body = latin1(sent.init.body as Uint8Array)
    expect(body).toContain('filename="Q3_report_final_.png"\r\nContent-Type: image/png\r\n\r\n')
    expect(body).toContain(latin1(bytes))
    expect(callsOf('proxy_fetch_status')).toEqual([])
  })

  it('goes through the native proxy as base64 when the fetch fails, and stays there', async () => {
    const f = fakeFetch(() => Promise.reject(new TypeError('Load failed')))
    vi.stubGlobal('fetch', f.fetch)
    resetHost(async () => ({ status: 200, body: '<VEXMO/>' }))
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const c = client()
    c.transport.cookie = 'PelmorixWebUser=k'
    const id = await uploadBlob(new Blob([bytes]), 'a.bin')
    const call = callsOf('proxy_fetch_status')[0]!.args
    expect(call).toMatchObject({
      url: `http://server.test/Session/S1/UPLOAD/${id}`,
      method: 'POST',
      body: null,
      cookie: 'PelmorixWebUser=k',
    })
    const form = latin1(fromBase64(String(call.bodyBase64)))
    const mark = /boundary=(\S+)$/.exec(String(call.contentType))?.[1]
    expect(form.startsWith(`--${mark}\r\n`)).toBe(true)
    expect(form).toContain(`\r\n\r\n${latin1(bytes)}\r\n--${mark}--\r\n`)

    await uploadBlob(new Blob([bytes]), 'b.bin')
    expect(f.requests).toHaveLength(1)
    expect(callsOf('proxy_fetch_status')).toHaveLength(2)
  })

  it.each([
    {
      name: 'a refusal of the fetch',
      proxy: false,
      status: 500,
      text: 'Upload failed: 500 Internal Server Error',
    },
    {
      name: 'a refusal through the proxy (no reason phrase)',
      proxy: true,
      status: 413,
      text: 'Upload failed: 413',
    },
  ])('fails on $name', async ({ proxy, status, text }) => {
    vi.stubGlobal(
      'fetch',
      fakeFetch(() => new Response('', { status, statusText: 'Internal Server Error' })).fetch,
    )
    resetHost(async () => ({ status, body: '' }))
    const c = client()
    c.transport.useProxy = proxy
    await expect(uploadBlob(new Blob([bytes]), 'a.bin')).rejects.toThrow(new RegExp(`^${text}$`))
  })

  it('needs a session', async () => {
    initVEXMOClient({ baseUrl: 'http://server.test' })
    await expect(uploadBlob(new Blob([bytes]), 'a.bin')).rejects.toThrow('No active session')
  })
})
