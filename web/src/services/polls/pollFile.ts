// A poll's file: where it lies and its JSON text as base64 of UTF-8, and back.
import { bytesToBase64 } from '@/bridge/base64'
import type { ElementObject } from '@/protocol/xml'
import type { Poll, PollSource } from './types'

export const POLL_FOLDER = 'private/zelvo-polls'

/** The poll folder of `owner`'s storage ("" for the signed-in user's own). */
export const pollFolderOf = (owner: string) => (owner ? `~${owner}/${POLL_FOLDER}` : POLL_FOLDER)

export const pollFileOf = (source: PollSource) => `${pollFolderOf(source.owner)}/${source.id}.json`

/** The record with its keys in the file's order. */
function ordered(poll: Poll): Poll {
  return {
    id: poll.id,
    title: poll.title,
    description: poll.description,
    location: poll.location,
    duration: poll.duration,
    slots: poll.slots.map((s) => ({ id: s.id, date: s.date, time: s.time, endTime: s.endTime })),
    participants: poll.participants.map((p) => ({
      email: p.email,
      name: p.name,
      type: p.type,
      internal: p.internal,
      votes: { ...p.votes },
      responded: p.responded,
    })),
    organizer: poll.organizer,
    organizerName: poll.organizerName,
    status: poll.status,
    resolvedSlotId: poll.resolvedSlotId,
    created: poll.created,
    deadline: poll.deadline,
    accessPwd: poll.accessPwd,
  }
}

/** The `base64` element a binary write of the poll carries. */
export function encodePoll(poll: Poll): string {
  const json = JSON.stringify(ordered(poll))
  return `<base64>${bytesToBase64(new TextEncoder().encode(json))}</base64>`
}

function base64Text(text: string): string {
  const binary = atob(text.replace(/\s+/g, ''))
  return new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)))
}

function isPoll(value: unknown): value is Poll {
  if (typeof value !== 'object' || value === null) return false
  const v = value as Partial<Poll>
  return (
    typeof v.id === 'string' &&
    typeof v.title === 'string' &&
    Array.isArray(v.slots) &&
    Array.isArray(v.participants) &&
    v.participants.every((p) => typeof p?.email === 'string' && typeof p.votes === 'object')
  )
}

/** The poll in a `fileRead` answer: a `base64` element's text, else an element's own text;
 * null when neither holds a poll. */
export function decodePoll(answer: readonly ElementObject[]): Poll | null {
  const first = answer[0]
  const encoded = first?._children?.find((c) => c._tagName === 'base64')?._text
  try {
    const text = encoded !== undefined ? base64Text(encoded) : (first?._text ?? '')
    const parsed: unknown = JSON.parse(text)
    return isPoll(parsed) ? parsed : null
  } catch {
    // a file that is no poll is left out, as an unreadable one is
    return null
  }
}
