// The mails of a poll: the invitation to vote, with the voting link of each participant, and the
// notice that a poll was cancelled.
import { bytesToBase64 } from '@/bridge/base64'
import { escapeXml } from '@/protocol/xml'
import { x, xmlText } from '@/services/compose/xmlTree'
import type { Poll, PollParticipant, PollSlot } from './types'

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']

/** "Mon, Jan 5" of a year-month-day date. */
export function slotDay(date: string): string {
  const [y = 0, m = 1, d = 1] = date.split('-').map(Number)
  const day = new Date(y, m - 1, d)
  return `${WEEKDAYS[day.getDay()]}, ${MONTHS[day.getMonth()]} ${day.getDate()}`
}

const slotLine = (s: PollSlot, dash: string) => `${slotDay(s.date)} ${s.time} ${dash} ${s.endTime}`

/** The participant's voting link: the page's poll route for an account of the same server, the
 * gateway's voting page (with the poll's access password) for anyone else. */
export function votingLink(origin: string, poll: Poll, p: PollParticipant): string {
  const e = encodeURIComponent(bytesToBase64(new TextEncoder().encode(p.email)))
  return p.internal
    ? `${origin}/#/calendar?poll=${poll.id}&e=${e}`
    : `${origin}/sys/zelvogw.wzqk/poll/~${poll.organizer}/${poll.id}/pwd/${poll.accessPwd}/?e=${e}`
}

export interface MailText {
  subject: string
  plain: string
  html: string
}

const FOOTER = '<p style="color:#999;font-size:12px">Powered by zelvo</p>'
const frame = (inner: string) =>
  `<div style="font-family:sans-serif;max-width:600px">${inner}${FOOTER}</div>`

export function invitationText(poll: Poll, link: string): MailText {
  const name = poll.organizerName
  const where = poll.location ? ` | Location: ${poll.location}` : ''
  const plain = [
    `${name} invites you to find a time for "${poll.title}".`,
    '',
    ...(poll.description ? [poll.description, ''] : []),
    `Duration: ${poll.duration} min${where}`,
    '',
    'Proposed times:',
    ...poll.slots.map((s) => `  - ${slotLine(s, '-')}`),
    '',
    `Vote here: ${link}`,
  ].join('\n')
  const e = escapeXml
  const facts = poll.location
    ? `📍 ${e(poll.location)} · ⏱ ${poll.duration} min`
    : `⏱ ${poll.duration} min`
  const html = frame(
    `<h2>${e(poll.title)}</h2>` +
      `<p>${e(name)} invites you to find a time for this event.</p>` +
      (poll.description ? `<p style="color:#666">${e(poll.description)}</p>` : '') +
      `<p>${facts}</p>` +
      '<p><b>Proposed times:</b></p>' +
      `<ul>${poll.slots.map((s) => `<li>${e(slotLine(s, '–'))}</li>`).join('')}</ul>` +
      `<p><a href="${e(link)}" style="background:#4f46e5;color:#fff;padding:12px 24px;` +
      'border-radius:8px;font-weight:bold;text-decoration:none;display:inline-block">Vote Now</a></p>',
  )
  return { subject: `📅 ${poll.title} — Please vote on a time`, plain, html }
}

export function cancellationText(poll: Poll, reason: string): MailText {
  const sentence = `${poll.organizerName} has cancelled this scheduling poll.`
  const plain = [
    `Cancelled: ${poll.title}`,
    '',
    sentence,
    ...(reason ? ['', `Reason: ${reason}`] : []),
  ].join('\n')
  const e = escapeXml
  const html = frame(
    `<h2 style="color:#dc2626">Cancelled: ${e(poll.title)}</h2><p>${e(sentence)}</p>` +
      (reason
        ? '<p style="background:#fef2f2;border-left:4px solid #dc2626;padding:8px 12px">' +
          `Reason: ${e(reason)}</p>`
        : ''),
  )
  return { subject: `Cancelled: ${poll.title}`, plain, html }
}

/** The `EMail` element `messageSubmit` sends: plain text and HTML as alternatives. */
export function pollMail(from: string, to: string, text: MailText): string {
  const part = (subtype: string, body: string) =>
    x('MIME', { type: 'text', subtype, charset: 'utf-8' }, body)
  return xmlText(
    x('EMail', { charset: 'utf-8' }, [
      x('From', {}, from),
      x('Subject', {}, text.subject),
      x('To', {}, to),
      x('MIME', { type: 'multipart', subtype: 'alternative' }, [
        part('plain', text.plain),
        part('html', text.html),
      ]),
    ]),
  )
}
