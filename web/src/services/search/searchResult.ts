// One message found by a search, whatever searched: it carries its mailbox.
export interface SearchResult {
  uid: string
  mailbox: string
  from: string
  to: string
  cc: string
  subject: string
  date: Date | null
  size: number
  flags: string[]
  read: boolean
  flagged: boolean
  hasAttachment: boolean
  labels: string[]
}

export const resultKey = (r: { mailbox: string; uid: string }): string => `${r.mailbox}:${r.uid}`
