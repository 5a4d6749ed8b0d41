// The chat area's records, as the store keeps them and the view shows them.

export interface Buddy {
  jid: string
  name: string
  groups: string[]
  presence: string
  statusText: string
  subscription: string
  ask?: string
  photoBase64?: string
}

export interface PresenceEntry {
  presence: string
  statusText: string
}

export interface ChatMessage {
  id: string
  from: string
  to: string
  body: string
  timestamp: Date
  incoming: boolean
  pending: boolean
  delivered: boolean
  read: boolean
  type: 'text'
}

export interface Chat {
  id: string
  peer: string
  name: string
  type: 'direct'
  messages: ChatMessage[]
  unread: number
  composing: boolean
  lastMessage: string
  lastUpdated: Date
  pinned: boolean
  muted: boolean
  historyLoaded: boolean
  logFileSize: number
  logPosition: number
  /** Whether the log's size was read (the first history step). */
  sizeKnown: boolean
}

export interface SubscriptionRequest {
  jid: string
  name: string
  timestamp: Date
}

export interface PastChat {
  peer: string
  fileName: string
  size: number
  timeModified: Date
  isGroup: boolean
}

export interface ChatNotification {
  peer: string
  name: string
  body: string
  timestamp: Date
}

/** The part of an address before "@", else the address. */
export function localPart(address: string): string {
  const at = address.indexOf('@')
  return at > 0 ? address.slice(0, at) : address
}
