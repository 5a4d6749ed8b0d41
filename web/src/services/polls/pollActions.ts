// What the poll dialogs do: make and send a poll, answer it, resolve it, cancel it.
import { logFailure } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import { serverHostName } from '@/services/files/wire'
import { sharingRequest } from '@/services/sharing/request'
import type { EventDraft } from '@/services/calendar/types'
import { cancellationText, invitationText, pollMail, votingLink, type MailText } from './pollMail'
import { DEFAULT_DURATION, isUser, newAccessPwd, newPollId } from './pollModel'
import { removePoll, savePoll, setPollAccessPwd, updatePollFile } from './pollStorage'
import type { Poll, PollParticipant, PollSource } from './types'
import { serverBaseUrl } from '@/protocol/serverBase'

/** The signed-in user: the name the session gives, the display name, the mail domain. */
export function pollUser(): { userName: string; realName: string; domain: string } {
  const client = getVEXMOClient()
  const userName = client.getUserName()
  const at = userName.indexOf('@')
  return {
    userName,
    realName: client.session?.realName || (at > 0 ? userName.slice(0, at) : userName),
    domain: at > 0 ? userName.slice(at + 1) : serverHostName(),
  }
}

function serverOrigin(): string {
  try {
    return new URL(serverBaseUrl()).origin
  } catch {
    return window.location.origin
  }
}

/** A new draft with the organiser as its first (mandatory, internal) participant. */
export function newPoll(now = new Date()): Poll {
  const { userName, realName } = pollUser()
  return {
    id: newPollId(now.getTime()),
    title: '',
    description: '',
    location: '',
    duration: DEFAULT_DURATION,
    slots: [],
    participants: [
      {
        email: userName,
        name: realName,
        type: 'mandatory',
        internal: true,
        votes: {},
        responded: false,
      },
    ],
    organizer: userName,
    organizerName: realName,
    status: 'draft',
    resolvedSlotId: null,
    created: now.toISOString(),
    deadline: null,
    accessPwd: newAccessPwd(),
  }
}

async function mailEveryone(poll: Poll, text: (p: PollParticipant) => MailText): Promise<void> {
  for (const p of poll.participants.filter((q) => !isUser(q.email, poll.organizer))) {
    await sharingRequest('messageSubmit', {
      body: pollMail(poll.organizer, p.email, text(p)),
    }).catch(logFailure(`[polls] mail to ${p.email} failed:`))
  }
}

/** Opens the poll: the organiser's votes ("preferred" for starred slots), saved with its access
 * password, and the invitations mailed. Answers the poll as sent. */
export async function sendPoll(draft: Poll, starred: ReadonlySet<string>): Promise<Poll> {
  const votes = Object.fromEntries(
    draft.slots.map((s) => [s.id, starred.has(s.id) ? 'preferred' : 'available'] as const),
  )
  const poll: Poll = {
    ...draft,
    status: 'open',
    participants: draft.participants.map((p) =>
      isUser(p.email, draft.organizer) ? { ...p, votes, responded: true } : p,
    ),
  }
  await savePoll(poll)
  await setPollAccessPwd(poll)
  const origin = serverOrigin()
  await mailEveryone(poll, (p) => invitationText(poll, votingLink(origin, poll, p)))
  return poll
}

/** Marks the poll resolved with the chosen slot. */
export const resolvePoll = (source: PollSource, slotId: string) =>
  updatePollFile(source, (p) => ({ ...p, status: 'resolved', resolvedSlotId: slotId }))

/** Gives the organiser "available" on every slot they have not voted on. */
export const fillOrganiserVotes = (source: PollSource) =>
  updatePollFile(source, (p) => ({
    ...p,
    participants: p.participants.map((q) =>
      isUser(q.email, p.organizer)
        ? {
            ...q,
            votes: Object.fromEntries(
              p.slots.map((s) => [s.id, q.votes[s.id] ?? 'available'] as const),
            ),
          }
        : q,
    ),
  }))

/** Tells every participant that the poll is cancelled, then removes it. */
export async function cancelPoll(poll: Poll, reason: string): Promise<void> {
  await mailEveryone(poll, () => cancellationText(poll, reason.trim()))
  await removePoll(poll.id)
}

/** A resolved poll's event: its slot gives the start and the end. */
export type PollEventDraft = EventDraft & { start: string; end: string }

const compact = (date: string, time: string) =>
  `${date.replace(/-/g, '')}T${time.replace(':', '')}00`

/** The day after a year-month-day date. */
function nextDay(date: string): string {
  const [y = 0, m = 1, d = 1] = date.split('-').map(Number)
  const day = new Date(Date.UTC(y, m - 1, d + 1))
  return day.toISOString().slice(0, 10)
}

/** The new event a resolved poll pre-fills in the event editor. */
export const eventDraftOf = (poll: Poll, slotId: string): PollEventDraft | null => {
  const slot = poll.slots.find((s) => s.id === slotId)
  if (!slot) return null
  return {
    title: poll.title,
    description: poll.description,
    location: poll.location,
    start: compact(slot.date, slot.time),
    // a slot that ends past midnight ends on the next day
    end: compact(slot.endTime > slot.time ? slot.date : nextDay(slot.date), slot.endTime),
    attendees: poll.participants.map((p) => ({
      email: p.email,
      name: p.name,
      role: p.type === 'mandatory' ? 'REQ-PARTICIPANT' : 'OPT-PARTICIPANT',
      partstat: 'NEEDS-ACTION',
      rsvp: true,
    })),
  }
}
