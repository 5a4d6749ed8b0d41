// The lines of a chat history log: "<time>\t<direction>\t<text>", the time as
// "YYYYMMDDTHHMMSS" in local time, "<" for received, the text possibly "<sender>rest" or quoted.
import { parseChatDate } from './chatDates'
import type { ChatMessage } from './types'

export interface HistoryLine {
  time: string
  timestamp: Date
  incoming: boolean
  sender: string
  text: string
}

/** One log line, or null when it has fewer than three fields or a time shorter than 15. */
export function parseHistoryLine(line: string): HistoryLine | null {
  const fields = line.split('\t')
  if (fields.length < 3) return null
  const time = fields[0] ?? ''
  if (time.length < 15) return null
  const timestamp = parseChatDate(time)
  if (!timestamp) return null
  let text = fields.slice(2).join('\t')
  let sender = ''
  const named = /^<([^<>]*)>([\s\S]*)$/.exec(text)
  if (named) {
    sender = named[1] ?? ''
    text = named[2] ?? ''
  }
  if (text.length >= 2 && text.startsWith('"') && text.endsWith('"')) text = text.slice(1, -1)
  return { time, timestamp, incoming: fields[1] === '<', sender, text }
}

/** The messages of a chunk's lines with a peer: read and delivered, in the lines' order. */
export function historyMessages(lines: string[], peer: string, self: string): ChatMessage[] {
  const out: ChatMessage[] = []
  lines.forEach((line, index) => {
    const parsed = parseHistoryLine(line)
    if (!parsed) return
    out.push({
      id: `hist-${parsed.time}-${index}`,
      from: parsed.incoming ? parsed.sender || peer : self,
      to: parsed.incoming ? self : peer,
      body: parsed.text,
      timestamp: parsed.timestamp,
      incoming: parsed.incoming,
      pending: false,
      delivered: true,
      read: true,
      type: 'text',
    })
  })
  return out
}

export const LIVE_MATCH_MS = 120000

const isHistory = (m: ChatMessage): boolean => m.id.startsWith('hist-')

/**
 * History messages not already shown live (same text and direction, less than two minutes
 * apart), sorted by time, placed before the shown ones. Only live messages are compared: chunks
 * never overlap, and the same text twice in the log is two messages.
 */
export function mergeHistory(shown: ChatMessage[], history: ChatMessage[]): ChatMessage[] {
  const live = shown.filter((m) => !isHistory(m))
  const fresh = history.filter(
    (h) =>
      !live.some(
        (m) =>
          m.body === h.body &&
          m.incoming === h.incoming &&
          Math.abs(m.timestamp.getTime() - h.timestamp.getTime()) < LIVE_MATCH_MS,
      ),
  )
  fresh.sort((a, b) => a.timestamp.getTime() - b.timestamp.getTime())
  return [...fresh, ...shown]
}
