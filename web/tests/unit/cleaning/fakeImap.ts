// An in-memory IMAP account for tests that mock '@/bridge/imap': mailboxes of summaries, the
// calls made, and failure switches.
import type { MessageDetail, MessageSummary } from '@/bridge/imapTypes'

export const boxes = new Map<string, MessageSummary[]>()
export const details = new Map<string, Partial<MessageDetail>>()
export const calls: { cmd: string; args: unknown[] }[] = []
export const failing = new Set<string>()

export function reset(): void {
  boxes.clear()
  details.clear()
  calls.length = 0
  failing.clear()
}

export function summary(
  mailbox: string,
  uid: number,
  over: Partial<MessageSummary> = {},
): MessageSummary {
  return {
    uid: String(uid),
    mailbox,
    subject: `Message ${uid}`,
    from: [{ name: 'Sender', email: 'sender@example.org' }],
    to: [{ name: null, email: 'me@example.org' }],
    cc: [],
    date: new Date().toUTCString(),
    flags: ['Seen'],
    size: 100,
    has_attachments: false,
    ...over,
  }
}

const track = (cmd: string, args: unknown[]) => {
  calls.push({ cmd, args })
  if (failing.has(cmd)) return Promise.reject(new Error(`${cmd} failed`))
  return null
}

export const imapMock = {
  searchMessages: async (_a: string, q: string, mailbox: string, field: string) => {
    const fail = track('searchMessages', [q, mailbox, field])
    if (fail) return fail
    const list = boxes.get(mailbox) ?? []
    const uidKey = /^UID (.*)$/.exec(q)
    if (uidKey) {
      const wanted = new Set((uidKey[1] ?? '').split(','))
      return list.filter((m) => wanted.has(m.uid))
    }
    return list
  },
  getMessages: async (_a: string, mailbox: string, limit: number) => {
    const fail = track('getMessages', [mailbox, limit])
    if (fail) return fail
    return (boxes.get(mailbox) ?? []).slice(-limit)
  },
  getMessage: async (_a: string, mailbox: string, uid: string) => {
    const fail = track('getMessage', [mailbox, uid])
    if (fail) return fail
    const m = (boxes.get(mailbox) ?? []).find((x) => x.uid === uid)
    if (!m) throw new Error('not found')
    m.flags = [...new Set([...m.flags, 'Seen'])]
    return {
      ...m,
      bcc: [],
      text_body: '',
      html_body: '',
      attachments: [],
      headers: [],
      ...details.get(`${mailbox}/${uid}`),
    }
  },
  setFlags: async (_a: string, mailbox: string, uid: string, flags: string[]) => {
    const fail = track('setFlags', [mailbox, uid, flags])
    if (fail) return fail
    const m = (boxes.get(mailbox) ?? []).find((x) => x.uid === uid)
    if (m) m.flags = [...flags]
    return null
  },
  moveMessagesBatch: async (_a: string, mailbox: string, uids: string[], target: string) => {
    const fail = track('moveMessagesBatch', [mailbox, uids, target])
    if (fail) return fail
    const list = boxes.get(mailbox) ?? []
    const moving = list.filter((m) => uids.includes(m.uid))
    boxes.set(
      mailbox,
      list.filter((m) => !uids.includes(m.uid)),
    )
    boxes.set(target, [
      ...(boxes.get(target) ?? []),
      ...moving.map((m) => ({ ...m, mailbox: target })),
    ])
    return null
  },
}
