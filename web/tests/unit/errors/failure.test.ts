// The error model: raw failures of the host, the server and the browser are classified into kinds,
// once, where they enter; the text stays the system's own.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, resetHost, signedIn, xml } from '../protocol/fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { classifyText, Failure, failureOf, isConnectionLoss, kindOf, logFailure, messageOf } =
  await import('@/bridge/failure')
const { initVEXMOClient } = await import('@/protocol/client')
const { setSessionRecovery } = await import('@/protocol/sessionLoss')
const { OstraneTransport } = await import('@/protocol/transport')

beforeEach(() => resetHost())
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  setSessionRecovery(null)
})

describe('the text of a failure', () => {
  it.each([
    [new Error('boom'), 'boom'],
    ['account not found', 'account not found'],
    [{ message: 'from object' }, 'from object'],
    [{ message: 42 }, '42'],
    [{ code: 1 }, 'An error occurred'],
    [null, 'An error occurred'],
    [undefined, 'An error occurred'],
    [17, 'An error occurred'],
  ])('%o gives %s', (err, text) => {
    expect(messageOf(err)).toBe(text)
  })

  it('takes a fallback of the caller', () => {
    expect(messageOf({}, 'Save failed')).toBe('Save failed')
  })
})

describe('the classification table', () => {
  it.each([
    // the host and its proxy
    ['Not running in Ostrane', 'notInHost'],
    [
      'error sending request for url (https://gw.test/Session/***/sync): client error (Connect)',
      'connection',
    ],
    ['Failed to connect to gw.test port 443: Connection refused', 'connection'],
    ['IMAP connect: No route to host', 'connection'],
    ['the server refused the connection: 111', 'connection'],
    ['connection closed by the server', 'connection'],
    ['proxy fetch failed', 'connection'],
    ['TLS/network error (transport+proxy)', 'connection'],
    ['IMAP connect timed out', 'connection'],
    ['IMAP APPEND timeout (60s)', 'timedOut'],
    ['Connection timed out — check server address', 'timedOut'],
    ['IMAP TLS: certificate verify failed', 'tls'],
    ['net::ERR_CERT_AUTHORITY_INVALID', 'tls'],
    ['SSL_ERROR_BAD_CERT_DOMAIN', 'tls'],
    ['OAuth provider returned error: access_denied', 'refused'],
    // the browser's fetch
    ['Failed to fetch', 'connection'],
    ['TypeError: NetworkError when attempting to fetch resource.', 'connection'],
    ['Load failed', 'connection'],
    // the protocol client
    ['Not connected', 'notConnected'],
    ['Session expired', 'sessionLost'],
    ['Session expired (async poll HTTP 404)', 'sessionLost'],
    ['Session recovered — retry request', 'sessionRecovered'],
    ['HTTP 502', 'connection'],
    ['HTTP 500', 'httpStatus'],
    // the server's error answers
    ['Unknown VEXMO command: certStatus', 'unknownCommand'],
    ['Unknown VEXMO command: messagesMap', 'unknownCommand'],
    ['unknown mailbox sync ID', 'unknownSyncId'],
    ['Cannot open encrypted mailbox without key', 'encryptedMailbox'],
    ['no active private key', 'noPrivateKey'],
    ['the folder has not been opened', 'folderNotOpened'],
    ['Folder has already been opened', 'alreadyOpen'],
    ['mailbox already opened', 'alreadyOpen'],
    ['Mailbox already exists', 'alreadyExists'],
    ['no such mailbox', 'notFound'],
    ['File not found', 'notFound'],
    ['access denied', 'refused'],
    ['Permission denied', 'refused'],
    // the page's own
    ['Failed to load emails', 'other'],
    ['', 'other'],
  ])('%s is %s', (text, kind) => {
    expect(classifyText(text)).toBe(kind)
    expect(kindOf(text)).toBe(kind)
    expect(failureOf(new Error(text))).toMatchObject({ kind, message: text || 'An error occurred' })
  })

  it('keeps a failure as it is and reads values that are not errors', () => {
    const failure = new Failure('httpStatus', 'HTTP 418', { status: 418 })
    expect(failureOf(failure)).toBe(failure)
    expect(kindOf(new Failure('other', 'Failed to fetch'))).toBe('other')
    expect(kindOf(new DOMException('The operation was aborted.', 'AbortError'))).toBe('aborted')
    expect(kindOf({ message: 'no such mailbox' })).toBe('notFound')
    expect(kindOf(undefined)).toBe('other')
    expect(messageOf('keyring locked')).toBe('keyring locked')
    expect(messageOf(null)).toBe('An error occurred')
    expect(messageOf(new Error(''), 'Failed to load email')).toBe('Failed to load email')
    const cause = new Error('Failed to fetch')
    expect(failureOf(cause).cause).toBe(cause)
  })

  it('logs a failure nobody waits for and answers the given value', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await expect(Promise.reject(new Error('quota')).catch(logFailure('[x] write:'))).resolves.toBe(
      undefined,
    )
    await expect(Promise.reject('locked').catch(logFailure('[x] read:', []))).resolves.toEqual([])
    expect(warn.mock.calls).toEqual([
      ['[x] write:', 'quota'],
      ['[x] read:', 'locked'],
    ])
  })
})

describe('where failures enter', () => {
  function client() {
    const c = initVEXMOClient({ baseUrl: 'http://server.test/' })
    signedIn(c)
    return c
  }

  it.each([
    {
      answer: xml('<VEXMO><response id="req_1" errorText="unknown mailbox sync ID"/></VEXMO>'),
      kind: 'unknownSyncId',
      status: undefined,
    },
    {
      answer: xml('<VEXMO><a id="req_1" errorText="Folder already exists"/></VEXMO>'),
      kind: 'alreadyExists',
      status: undefined,
    },
    { answer: xml('', 550), kind: 'sessionLost', status: 550 },
    { answer: xml('', 503), kind: 'connection', status: 503 },
    { answer: xml('', 500), kind: 'httpStatus', status: 500 },
  ])('an answer of the server is a $kind failure', async ({ answer, kind, status }) => {
    vi.stubGlobal('fetch', fakeFetch(() => answer).fetch)
    setSessionRecovery(async () => false)
    const err = await client()
      .request('x')
      .catch((e: unknown) => e)
    expect(err).toBeInstanceOf(Failure)
    expect(err).toMatchObject({ kind, status })
  })

  it('a request without a session and a recovered session have their kinds', async () => {
    const idle = initVEXMOClient({ baseUrl: 'http://server.test' })
    await expect(idle.request('noop')).rejects.toMatchObject({ kind: 'notConnected' })
    vi.stubGlobal('fetch', fakeFetch(() => xml('', 404)).fetch)
    setSessionRecovery(async () => true)
    await expect(client().request('noop')).rejects.toMatchObject({
      kind: 'sessionRecovered',
      message: 'Session recovered — retry request',
    })
  })

  it('a failure of the native proxy is classified with its text masked', async () => {
    resetHost(() =>
      Promise.reject(
        'error sending request for url (https://gw.test/VEXMOLogin/?password=hunter2): timed out',
      ),
    )
    const transport = new OstraneTransport()
    transport.configure('https://gw.test')
    transport.useProxy = true
    await expect(transport.send({ method: 'GET', path: '/x' })).rejects.toMatchObject({
      kind: 'connection',
      message:
        'error sending request for url (https://gw.test/VEXMOLogin/?password=***): timed out',
    })
    await expect(transport.pollGet('/Session/S1/async')).rejects.toBeInstanceOf(Failure)
  })

  it('outside the host a native command is a notInHost failure', async () => {
    const { invoke } = await vi.importActual<typeof import('@/bridge/native')>('@/bridge/native')
    await expect(invoke('console_log_append', { line: 'x' })).rejects.toMatchObject({
      kind: 'notInHost',
      message: 'Not running in Ostrane',
    })
  })
})

it('a connection loss is any of its kinds, by kind or by text', () => {
  expect(isConnectionLoss(new Failure('timedOut', 'noop wall-clock timeout'))).toBe(true)
  expect(isConnectionLoss(new Failure('sessionLost', 'Session expired'))).toBe(false)
  expect(isConnectionLoss('Failed to fetch')).toBe(true)
  expect(isConnectionLoss(null)).toBe(false)
})
