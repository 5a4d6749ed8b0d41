// The line above a quoted message: the standard one, or the user's own template.

export interface ReplyHeaderOptions {
  date: string
  sender: string
  fakeReplyHeader: boolean
  template: string
}

/** "^T"/"^0"/0x14 the date, "^F"/"^1"/0x06 the sender, "^N"/0x0E nothing. */
export function expandReplyTemplate(template: string, date: string, sender: string): string {
  return template
    .replace(/\^T|\^0|\x14/g, '\uE000')
    .replace(/\^F|\^1|\x06/g, '\uE001')
    .replace(/\^N|\x0E/g, '')
    .replace(/[\x00-\x1F\x7F]/g, ' ')
    .replace(/\uE000/g, () => date)
    .replace(/\uE001/g, () => sender)
    .replace(/\s+/g, ' ')
    .trim()
}

export function replyHeaderLine(o: ReplyHeaderOptions): string {
  if (o.fakeReplyHeader && o.template) return expandReplyTemplate(o.template, o.date, o.sender)
  return `On ${o.date}, ${o.sender} wrote:`
}
