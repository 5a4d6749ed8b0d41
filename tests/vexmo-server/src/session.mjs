// One server session: its asynchronous queue (the long poll), pending answer elements and hub
// events.
import { randomBytes } from 'node:crypto'

export class Session {
  constructor(user, verified) {
    this.id = randomBytes(12).toString('hex')
    this.user = user
    this.verified = verified
    this.ended = false
    this.endStatus = 404
    this.options = {}
    this.pendingSecret = null
    this.queue = [] // {seq, xml}
    this.seq = 0
    this.answerQueue = [] // raw elements for the next sync answer
    this.held = null // {respond, timer}
    this.byeNext = false
    this.hub = { registered: false, nextSeq: 1, acked: 0, events: [], form: 'child', nul: 0 }
    this.taskCounter = 0
    this.createdAt = Date.now()
  }

  /** Queues an asynchronous element for the long poll and answers a held poll at once. */
  push(xml) {
    this.seq += 1
    this.queue.push({ seq: this.seq, xml })
    this.flush()
  }

  bye() {
    this.byeNext = true
    this.flush()
  }

  acknowledge(ackSeq) {
    this.queue = this.queue.filter((e) => e.seq > ackSeq)
  }

  /** The poll answer for what is queued now, or null when nothing is. */
  answer() {
    if (this.byeNext) {
      this.byeNext = false
      this.ended = true
      return '<VEXMO><bye/></VEXMO>'
    }
    if (this.queue.length === 0) return null
    const last = this.queue[this.queue.length - 1].seq
    return `<VEXMO respSeq="${last}">${this.queue.map((e) => e.xml).join('')}</VEXMO>`
  }

  flush() {
    if (!this.held) return
    const text = this.answer()
    if (text === null) return
    const { respond, timer } = this.held
    this.held = null
    clearTimeout(timer)
    respond(200, text)
  }

  /** Ends a held poll with an empty answer (a newer poll replaces it, or the session ended). */
  release(ackSeq) {
    if (!this.held) return
    const { respond, timer } = this.held
    this.held = null
    clearTimeout(timer)
    respond(200, `<VEXMO respSeq="${ackSeq}"/>`)
  }

  end(status = 404) {
    this.ended = true
    this.endStatus = status
    if (this.held) {
      const { respond, timer } = this.held
      this.held = null
      clearTimeout(timer)
      respond(status, '')
    }
  }

  summary() {
    return {
      id: this.id,
      user: this.user.name,
      verified: this.verified,
      ended: this.ended,
      options: this.options,
      queued: this.queue.length,
      polling: this.held !== null,
      hub: {
        registered: this.hub.registered,
        acked: this.hub.acked,
        events: this.hub.events.length,
      },
    }
  }
}
