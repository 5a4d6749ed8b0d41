// A meeting poll as its file holds it: the proposed slots, the participants and their votes.

export type Vote = 'preferred' | 'available' | 'unavailable'
export type ParticipantType = 'mandatory' | 'optional'
export type PollStatus = 'draft' | 'open' | 'resolved'

export interface PollSlot {
  id: string
  /** Year-month-day with dashes. */
  date: string
  /** Hours:minutes, two digits each. */
  time: string
  endTime: string
}

export interface PollParticipant {
  email: string
  name: string
  type: ParticipantType
  /** An account of the same server: votes in the page rather than on the gateway's page. */
  internal: boolean
  votes: Record<string, Vote>
  responded: boolean
}

export interface Poll {
  id: string
  title: string
  description: string
  location: string
  /** Minutes. */
  duration: number
  slots: PollSlot[]
  participants: PollParticipant[]
  organizer: string
  organizerName: string
  status: PollStatus
  resolvedSlotId: string | null
  created: string
  deadline: string | null
  accessPwd: string
}

/** Where a poll was read from: its owner's storage ("" for the signed-in user's) and its id. */
export interface PollSource {
  owner: string
  id: string
}
