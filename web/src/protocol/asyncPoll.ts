import { dispatchNetworkError, dispatchNetworkRecovered } from './events'
import { isKind, messageOf } from '@/bridge/failure'
import type { OstraneTransport } from './transport'
import { trace } from './debugTrace'
import { parseXmlDocument, toElementObject, type ElementObject } from './xml'

export interface AsyncPollHost {
  transport(): OstraneTransport
  sessionId(): string
  /** Hands one asynchronous element to the handlers. */
  dispatch(element: ElementObject): void
  /** The answer announced new pushed events. */
  sessionDataModified(): void
  /** The server ended the session: the supervisor decides what follows. */
  sessionLost(reason: string): void
}

export const POLL_MAX_WAIT_S = 20
export const POLL_NEXT_MS = 100
export const POLL_RETRY_MS = 2000
export const POLL_SILENT_LIMIT_MS = 600000
export const STUCK_LIMIT_MS = 40000

/** The asynchronous long poll of one protocol client, with its watchdog figures. */
export class AsyncPoll {
  ackSeq = 0
  failures = 0
  inflightSince: number | null = null
  lastActivityAt = Date.now()
  lastEventAt = Date.now()
  private generation = 0
  private timer: ReturnType<typeof setTimeout> | null = null
  private running = false

  constructor(private readonly host: AsyncPollHost) {}

  get isRunning(): boolean {
    return this.running
  }

  /** Back to the state after a sign-in. */
  reset(): void {
    this.stop()
    this.ackSeq = 0
    this.failures = 0
    this.lastActivityAt = Date.now()
    this.lastEventAt = Date.now()
  }

  start(): void {
    if (!this.host.sessionId()) return
    this.stop()
    this.running = true
    const generation = this.generation
    void this.round(generation)
  }

  stop(): void {
    this.generation += 1
    this.running = false
    this.inflightSince = null
    if (this.timer !== null) clearTimeout(this.timer)
    this.timer = null
  }

  private schedule(generation: number, delay: number): void {
    this.timer = setTimeout(() => {
      this.timer = null
      void this.round(generation)
    }, delay)
  }

  private async round(generation: number): Promise<void> {
    if (generation !== this.generation) return
    const sessionId = this.host.sessionId()
    if (!sessionId) return
    this.inflightSince = Date.now()
    const path =
      `/Session/${sessionId}/?ackSeq=${this.ackSeq}` +
      `&maxWait=${POLL_MAX_WAIT_S}&random=${Date.now()}`
    let text: string
    try {
      text = await this.host.transport().pollGet(path)
    } catch (err) {
      if (generation !== this.generation) return
      this.inflightSince = null
      this.lastActivityAt = Date.now()
      this.failed(generation, err)
      return
    }
    if (generation !== this.generation) return
    this.inflightSince = null
    this.lastActivityAt = Date.now()
    if (this.failures > 0) {
      console.log(`[VEXMO] async-poll recovered after ${this.failures} failures`)
      dispatchNetworkRecovered()
    }
    this.failures = 0
    trace('poll', 'answer', text)
    if (text.includes('<bye')) {
      this.stop()
      this.host.sessionLost('Server signaled shutdown (<bye/> in async poll)')
      return
    }
    try {
      this.processAnswer(text)
    } catch (err) {
      console.error('[VEXMO] Async poll answer could not be read:', messageOf(err, 'parse error'))
    }
    if (generation === this.generation) this.schedule(generation, POLL_NEXT_MS)
  }

  private failed(generation: number, err: unknown): void {
    if (isKind(err, 'sessionLost')) {
      this.stop()
      this.host.sessionLost(messageOf(err))
      return
    }
    this.failures += 1
    const message = messageOf(err, '')
    console.warn(`[VEXMO] Async poll error (#${this.failures}):`, message)
    if (this.failures === 1) dispatchNetworkError(message || 'network error')
    if (this.host.sessionId()) this.schedule(generation, POLL_RETRY_MS)
  }

  /** respSeq becomes the acknowledged sequence; every child goes to the dispatch in order. */
  processAnswer(text: string): void {
    const root = parseXmlDocument(text).documentElement
    const seq = root.getAttribute('respSeq')
    if (seq !== null && /^\d+$/.test(seq.trim())) this.ackSeq = Number.parseInt(seq, 10)
    const children = Array.from(root.children)
    if (children.length > 0) this.lastEventAt = Date.now()
    if (text.includes('<sessionDataModified')) this.host.sessionDataModified()
    for (const child of children) this.host.dispatch(toElementObject(child))
  }

  /** Whether the push channel looks hung (see the watchdog's three rules, in order). */
  isStuck(limitMs = STUCK_LIMIT_MS): boolean {
    if (!this.host.sessionId()) return false
    const now = Date.now()
    if (now - this.lastEventAt > POLL_SILENT_LIMIT_MS) {
      console.warn(
        `[VEXMO] async-poll silent for ${Math.round((now - this.lastEventAt) / 1000)}s — push channel stalled`,
      )
      this.lastEventAt = now
      return true
    }
    if (this.inflightSince === null) return now - this.lastActivityAt > 2 * limitMs
    return now - this.inflightSince > limitMs
  }
}
