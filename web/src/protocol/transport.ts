import { proxyFetchStatus } from '@/bridge/proxy'
import { bytesToBase64 } from '@/bridge/base64'
import { Failure, failureOf, isKind, messageOf, statusKind } from '@/bridge/failure'
import { dispatchNetworkError } from './events'
import { maskSecrets } from './maskSecrets'

export interface TransportRequest {
  method: string
  path: string
  /** Text, or bytes (an upload's form), which the proxy carries as base64. */
  body?: string | Uint8Array
  contentType?: string
  signal?: AbortSignal
}

export interface TransportResponse {
  status: number
  /** The reason phrase; empty through the proxy, which does not pass it on. */
  statusText: string
  text: string
}

function isAbort(err: unknown, signal?: AbortSignal): boolean {
  return Boolean(signal?.aborted) || (err instanceof DOMException && err.name === 'AbortError')
}

/**
 * Whether a failure of the web engine's own fetch is one the native proxy can get past. WebKitGTK
 * reports every network, cross-origin and certificate failure as `TypeError: Load failed`, so any
 * TypeError from fetch counts as well as a connection or TLS failure; an abort never does.
 */
export function isFallbackError(err: unknown, signal?: AbortSignal): boolean {
  if (isAbort(err, signal)) return false
  return err instanceof TypeError || isKind(err, 'connection', 'tls')
}

/** The failure of the native proxy, its text masked. */
function errorOf(err: unknown, fallback: string): Failure {
  return failureOf(maskSecrets(messageOf(err, fallback)))
}

/**
 * Carries the protocol client's requests: first over the web engine's fetch, after a network or
 * TLS failure for good over the native proxy command.
 */
export class OstraneTransport {
  baseUrl = ''
  sessionId = ''
  cookie = ''
  useProxy = false

  configure(baseUrl: string, sessionId?: string): void {
    this.baseUrl = baseUrl.replace(/\/+$/, '')
    if (sessionId !== undefined) this.sessionId = sessionId
  }

  url(path: string): string {
    if (/^https?:\/\//i.test(path)) return path
    return this.baseUrl + (path.startsWith('/') ? path : `/${path}`)
  }

  async send(request: TransportRequest): Promise<TransportResponse> {
    const url = this.url(request.path)
    if (this.useProxy) return this.viaProxy(url, request, false)
    try {
      const init: RequestInit = { method: request.method }
      if (request.body !== undefined) {
        init.body = request.body as BodyInit
        init.headers = { 'Content-Type': request.contentType ?? 'text/xml' }
      }
      if (request.signal) init.signal = request.signal
      const response = await fetch(url, init)
      return {
        status: response.status,
        statusText: response.statusText,
        text: await response.text(),
      }
    } catch (err) {
      if (!isFallbackError(err, request.signal)) throw err
      this.useProxy = true
      console.warn(
        '[OstraneTransport] direct fetch failed, falling back to proxy:',
        maskSecrets(messageOf(err, 'fetch failed')),
      )
      return this.viaProxy(url, request, true)
    }
  }

  private async viaProxy(
    url: string,
    request: TransportRequest,
    justSwitched: boolean,
  ): Promise<TransportResponse> {
    const body = request.body
    try {
      const answer = await proxyFetchStatus({
        url,
        method: request.method,
        ...(body instanceof Uint8Array
          ? { body: null, bodyBase64: bytesToBase64(body) }
          : { body: body ?? null }),
        contentType: body !== undefined ? (request.contentType ?? 'text/xml') : null,
        cookie: this.cookie || null,
      })
      return { status: answer.status, statusText: '', text: answer.body }
    } catch (err) {
      const message = maskSecrets(messageOf(err, ''))
      dispatchNetworkError(message || 'proxy fetch failed')
      if (justSwitched) dispatchNetworkError(message || 'TLS/network error (transport+proxy)')
      throw errorOf(err, 'proxy fetch failed')
    }
  }

  /** The long poll: always through the native proxy, GET with the session cookie. */
  async pollGet(path: string): Promise<string> {
    const answer = await proxyFetchStatus({
      url: this.url(path),
      method: 'GET',
      body: null,
      contentType: null,
      cookie: this.cookie || null,
    }).catch((err: unknown) => {
      throw errorOf(err, 'network error')
    })
    const kind = statusKind(answer.status)
    if (kind === 'sessionLost') {
      throw new Failure(kind, `Session expired (async poll HTTP ${answer.status})`, {
        status: answer.status,
      })
    }
    if (answer.status < 200 || answer.status > 299) {
      throw new Failure(kind, `HTTP ${answer.status}`, { status: answer.status })
    }
    return answer.body
  }
}
