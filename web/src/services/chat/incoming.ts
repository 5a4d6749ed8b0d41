// The asynchronous `readIM` element: a chat state or a text from a peer.
import type { ElementObject } from '@/protocol/xml'
import { addressOf } from './presence'
import type { ChatMessage } from './types'

export const DUPLICATE_WINDOW_MS = 60000

export type IncomingIM =
  | { kind: 'composing'; peer: string }
  | { kind: 'paused'; peer: string }
  | { kind: 'text'; peer: string; text: string }

const child = (element: ElementObject, name: string): ElementObject | undefined =>
  element._children?.find((c) => c._tagName === name)

/** What a `readIM` element says, or null (no peer, or an empty text). */
export function readIncomingIM(element: ElementObject): IncomingIM | null {
  const peer = addressOf(element, ['peer', 'from'])
  if (!peer) return null
  if (child(element, 'composing')) return { kind: 'composing', peer }
  if (child(element, 'paused') || child(element, 'gone')) return { kind: 'paused', peer }
  const bodyAttribute = typeof element.body === 'string' ? element.body : ''
  const text =
    child(element, 'body')?._text || element._text || bodyAttribute.replace(/<[^>]*>/g, '').trim()
  return text ? { kind: 'text', peer, text } : null
}

/** Whether a received message with this text arrived less than a minute before `now`. */
export function isDuplicate(messages: ChatMessage[], text: string, now: number): boolean {
  return messages.some(
    (m) => m.incoming && m.body === text && now - m.timestamp.getTime() < DUPLICATE_WINDOW_MS,
  )
}
