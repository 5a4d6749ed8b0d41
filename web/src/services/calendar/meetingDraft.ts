// A meeting made from a message: the sender chairs it, every other address of its To and Cc is a
// required participant, its subject is the title and its text the description.
import { parseMailbox, splitRecipientText } from '@/services/compose/recipients'
import type { EventDraft } from './types'

export interface MeetingSource {
  subject: string
  from: string
  to: string
  cc?: string
  textBody?: string
  htmlBody?: string
}

/** The text of an HTML body, as the browser reads it. */
function htmlText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html')
  return (doc.body.textContent ?? '').trim()
}

/** Whether `email` is the user's: the whole address, or, for a user name without "@", the part
 * before the "@" (as the calendar matches its organiser). */
function isOwn(email: string, own: string): boolean {
  const address = email.toLowerCase()
  const me = own.toLowerCase()
  if (!me) return false
  return me.includes('@') ? address === me : address.split('@')[0] === me
}

/**
 * The draft of a meeting about `m`. The user (`own`, an address or the user name) organises the
 * meeting and is left out of the participants: it would otherwise be mailed its own invitation.
 */
export function meetingDraftOf(m: MeetingSource, own: string): EventDraft {
  const seen = new Set<string>()
  const attendees: EventDraft['attendees'] = []
  const add = (text: string, role: string) => {
    for (const part of splitRecipientText(text)) {
      const box = parseMailbox(part)
      if (!box || seen.has(box.email.toLowerCase()) || isOwn(box.email, own)) continue
      seen.add(box.email.toLowerCase())
      attendees.push({
        email: box.email,
        name: box.name,
        role,
        partstat: 'NEEDS-ACTION',
        rsvp: true,
      })
    }
  }
  add(m.from, 'CHAIR')
  add(m.to, 'REQ-PARTICIPANT')
  add(m.cc ?? '', 'REQ-PARTICIPANT')
  return {
    title: m.subject,
    description: m.textBody?.trim() || (m.htmlBody ? htmlText(m.htmlBody) : ''),
    location: '',
    attendees,
  }
}
