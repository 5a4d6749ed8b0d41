// Requests to the groupware server through the native HTTP client, which gets past what the web
// engine's fetch cannot (certificates, cross-origin rules).
import type { ProxyRequest } from './commands'
import { invoke } from './native'

export type { ProxyRequest, ProxyStatusAnswer } from './commands'

/** The answer's body; the status is not reported. */
export const proxyFetch = (request: ProxyRequest) => invoke('proxy_fetch', request)

/** The answer's status and body. */
export const proxyFetchStatus = (request: ProxyRequest) => invoke('proxy_fetch_status', request)

/** The bytes at `url` as base64. */
export const proxyFetchBase64 = (url: string) => invoke('proxy_fetch_base64', { url })
