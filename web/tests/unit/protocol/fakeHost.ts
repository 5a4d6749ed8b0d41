import type { VEXMOClient } from '@/protocol/client'

/** The native side as the protocol tests see it: every call recorded, answers from `handler`. */
export interface HostCall {
  cmd: string
  args: Record<string, unknown>
}

type Handler = (cmd: string, args: Record<string, unknown>) => Promise<unknown>

export const host: { calls: HostCall[]; handler: Handler } = {
  calls: [],
  handler: (cmd) => Promise.reject(new Error(`unexpected host command ${cmd}`)),
}

export function resetHost(handler?: Handler): void {
  host.calls = []
  host.handler = handler ?? ((cmd) => Promise.reject(new Error(`unexpected host command ${cmd}`)))
}

export function fakeInvoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  host.calls.push({ cmd, args })
  return host.handler(cmd, args)
}

export function callsOf(cmd: string): HostCall[] {
  return host.calls.filter((c) => c.cmd === cmd)
}

/** Marks a client signed in to session S1 of alice without a sign-in round. */
export function signedIn(client: VEXMOClient, urlID = 'S1'): void {
  client.session = {
    urlID,
    userName: 'alice',
    x2authRequired: false,
    changePasswordRequired: false,
  }
  client.transport.configure(client.getBaseUrl(), urlID)
}

/** A fetch stand-in answering each request with `answer(url, init)`; the requests are kept. */
export function fakeFetch(
  answer: (url: string, init: RequestInit) => Response | Promise<Response>,
): { requests: { url: string; init: RequestInit }[]; fetch: typeof fetch } {
  const requests: { url: string; init: RequestInit }[] = []
  const fn = (async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input)
    requests.push({ url, init })
    return answer(url, init)
  }) as typeof fetch
  return { requests, fetch: fn }
}

export function xml(text: string, status = 200): Response {
  return new Response(text, { status, headers: { 'Content-Type': 'text/xml' } })
}

/** Records the window events of the given names in order. */
export function recordEvents(names: string[]): {
  events: { type: string; detail: unknown }[]
  stop: () => void
} {
  const events: { type: string; detail: unknown }[] = []
  const listener = (e: Event): void => {
    events.push({ type: e.type, detail: (e as CustomEvent).detail })
  }
  for (const name of names) window.addEventListener(name, listener)
  return {
    events,
    stop: () => names.forEach((name) => window.removeEventListener(name, listener)),
  }
}
