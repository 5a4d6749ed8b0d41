import { proxyFetch } from '@/bridge/proxy'
import { messageOf } from '@/bridge/failure'
import { NOTIFY_EVENT } from './events'
import type { ElementObject } from './xml'

export const EVENTS_B64_CAP = 3000000

interface HubEvent {
  seq: number
  kind: string
  payload: unknown
}

function findEventsText(elements: ElementObject[]): string | null {
  for (const element of elements) {
    if (element._tagName === 'subKey' && element.key === 'events_b64') {
      const base64 = element._children?.find((c) => c._tagName === 'base64')
      return base64?._text ?? element._text ?? ''
    }
    const inner = element._children ? findEventsText(element._children) : null
    if (inner !== null) return inner
  }
  return null
}

function decodeEvents(text: string): HubEvent[] {
  const binary = atob(text.replace(/\s+/g, ''))
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
  const json = new TextDecoder('utf-8').decode(bytes).replace(/\0+$/, '')
  const parsed: unknown = JSON.parse(json)
  return Array.isArray(parsed) ? (parsed as HubEvent[]) : []
}

const yieldOnce = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0))

/** The side channel to the server's notification hub. */
export class NotifyHub {
  registered = false
  lastSeenSeq = 0

  constructor(
    private readonly baseUrl: () => string,
    private readonly sessionId: () => string,
  ) {}

  reset(): void {
    this.registered = false
    this.lastSeenSeq = 0
  }

  /** Posts one hub operation through the native proxy; any failure gives null. */
  async call(operation: string, body: Record<string, unknown>): Promise<unknown> {
    try {
      const text = await proxyFetch({
        url: `${this.baseUrl()}/sys/zelvogw.wzqk/notify/${operation}`,
        method: 'POST',
        body: JSON.stringify(body),
        contentType: 'application/json',
        cookie: null,
      })
      return JSON.parse(text) as unknown
    } catch (err) {
      console.warn(`[notify] ${operation} failed:`, messageOf(err, 'unknown error'))
      return null
    }
  }

  async register(account: string, onRegistered: () => void): Promise<void> {
    const answer = (await this.call('register', { account, sessionId: this.sessionId() })) as {
      ok?: unknown
      startSeq?: unknown
    } | null
    if (answer && answer.ok === true) {
      const start = typeof answer.startSeq === 'number' ? answer.startSeq : 1
      this.registered = true
      this.lastSeenSeq = start - 1
      onRegistered()
    } else {
      console.warn(
        '[notify] helper register failed; running without live mail-push (cache hydration still ran)',
      )
    }
  }

  /** Reads the pushed events announced by `sessionDataModified` and dispatches the new ones. */
  async read(getSessionData: () => Promise<ElementObject[]>): Promise<void> {
    if (!this.registered) return
    let text: string | null
    try {
      text = findEventsText(await getSessionData())
    } catch (err) {
      console.warn('[notify] getSessionData failed:', messageOf(err, 'unknown error'))
      return
    }
    if (text === null) return
    if (text.length > EVENTS_B64_CAP) {
      console.warn(
        `[notify] events_b64 size ${text.length} exceeds cap ${EVENTS_B64_CAP}; skipping (ZQK will resend on next push)`,
      )
      return
    }
    let events: HubEvent[]
    try {
      events = decodeEvents(text)
    } catch (err) {
      console.warn('[notify] events_b64 unreadable:', messageOf(err, 'parse error'))
      return
    }
    const fresh = events.filter((e) => typeof e.seq === 'number' && e.seq > this.lastSeenSeq)
    let dispatched = 0
    for (let i = 0; i < fresh.length; i += 1) {
      const event = fresh[i] as HubEvent
      if (event.seq <= this.lastSeenSeq) continue
      window.dispatchEvent(
        new CustomEvent(NOTIFY_EVENT, { detail: { kind: event.kind, payload: event.payload } }),
      )
      this.lastSeenSeq = event.seq
      dispatched += 1
      if (dispatched % 10 === 0 && i + 1 < fresh.length) await yieldOnce()
    }
    if (dispatched > 0) {
      void this.call('ack', { sessionId: this.sessionId(), upToSeq: this.lastSeenSeq })
    }
  }

  unregister(): void {
    if (this.registered) void this.call('unregister', { sessionId: this.sessionId() })
    this.reset()
  }
}
