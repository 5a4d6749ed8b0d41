// A note: a message of a notebook whose subject is its title and whose text is its body.
export interface Note {
  uid: string
  title: string
  preview: string
  body: string
  htmlBody: string
  /** ISO date-time, '' when unknown. */
  date: string
  size: number
  mailbox: string
}
