// The rules of a poll: new ids and access passwords, slot ends, the best slot, durations.
import type { Poll, PollParticipant, PollSlot, Vote } from './types'

const ALPHANUMERIC = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz'

/** `length` characters drawn from `alphabet` with the platform's secure random source. */
function randomText(alphabet: string, length: number): string {
  // rejection sampling keeps every character equally likely
  const limit = 256 - (256 % alphabet.length)
  let out = ''
  while (out.length < length) {
    for (const byte of crypto.getRandomValues(new Uint8Array(length * 2))) {
      if (byte < limit && out.length < length) out += alphabet[byte % alphabet.length]
    }
  }
  return out
}

export const newPollId = (now = Date.now()) => `poll-${now.toString(36)}-${randomText(BASE36, 6)}`
export const newSlotId = (now = Date.now()) => `s-${now.toString(36)}-${randomText(BASE36, 4)}`
export const newAccessPwd = () => randomText(ALPHANUMERIC, 12)

export const DURATIONS = [15, 30, 45, 60, 90, 120, 180, 240] as const
export const DEFAULT_DURATION = 60

const pad = (n: number) => String(n).padStart(2, '0')

/** "HH:MM" plus `minutes`, wrapping past midnight. */
export function endTimeOf(time: string, minutes: number): string {
  const [h = 0, m = 0] = time.split(':').map(Number)
  const total = (((h * 60 + m + minutes) % 1440) + 1440) % 1440
  return `${pad(Math.floor(total / 60))}:${pad(total % 60)}`
}

/** "45 min", "1h", "1h 30min". */
export function durationLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`
  const rest = minutes % 60
  return `${Math.floor(minutes / 60)}h${rest ? ` ${rest}min` : ''}`
}

const suits = (vote: Vote | undefined) => vote === 'preferred' || vote === 'available'

/** The first slot with the highest score (3 per "preferred", 1 per "available") among those
 * that suit every mandatory participant; null when none does. */
export function bestSlot(poll: Pick<Poll, 'slots' | 'participants'>): PollSlot | null {
  const mandatory = poll.participants.filter((p) => p.type === 'mandatory')
  let best: PollSlot | null = null
  let bestScore = -1
  for (const slot of poll.slots) {
    if (!mandatory.every((p) => suits(p.votes[slot.id]))) continue
    const score = poll.participants.reduce((sum, p) => {
      const vote = p.votes[slot.id]
      return sum + (vote === 'preferred' ? 3 : vote === 'available' ? 1 : 0)
    }, 0)
    if (score > bestScore) {
      best = slot
      bestScore = score
    }
  }
  return best
}

/** Whether some slot suits all of `who` (every participant, or the mandatory ones). */
export function someSlotSuits(poll: Poll, who: 'all' | 'mandatory'): boolean {
  const people = poll.participants.filter((p) => who === 'all' || p.type === 'mandatory')
  return poll.slots.some((s) => people.every((p) => suits(p.votes[s.id])))
}

/** The shares of each vote for a slot among all participants (those without a vote count). */
export function voteShares(poll: Poll, slotId: string): Record<Vote, number> {
  const total = poll.participants.length || 1
  const count = (v: Vote) => poll.participants.filter((p) => p.votes[slotId] === v).length / total
  return {
    preferred: count('preferred'),
    available: count('available'),
    unavailable: count('unavailable'),
  }
}

/** Whether `email` is the signed-in user `userName` ("alice" or "alice@example.test"). */
export function isUser(email: string, userName: string): boolean {
  const address = email.toLowerCase()
  const user = userName.toLowerCase()
  return address === user || (!user.includes('@') && address.split('@')[0] === user)
}

export const participantOf = (poll: Poll, userName: string): PollParticipant | undefined =>
  poll.participants.find((p) => isUser(p.email, userName))

/** An address of the signed-in user's own server domain. */
export const isInternalAddress = (email: string, domain: string): boolean =>
  domain !== '' && email.toLowerCase().endsWith(`@${domain.toLowerCase()}`)
