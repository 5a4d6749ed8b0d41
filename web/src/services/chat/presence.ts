// Contacts' presence: the order contacts sort in, the key of the presence map, and the reading of
// the server's asynchronous `presence` element.
import type { ElementObject } from '@/protocol/xml'
import type { Buddy } from './types'

export const PRESENCE_ORDER = [
  'on-phone',
  'online',
  'mobile',
  'be-back',
  'in-meeting',
  'out-lunch',
  'away',
  'busy',
  'dnd',
  'xa',
  'offline',
] as const

/** The sort rank of a presence value; a value not in the order sorts before all of them. */
export function presenceRank(presence: string): number {
  return (PRESENCE_ORDER as readonly string[]).indexOf(presence)
}

/** Contacts by presence, then by name. */
export function compareBuddies(a: Buddy, b: Buddy): number {
  return presenceRank(a.presence) - presenceRank(b.presence) || a.name.localeCompare(b.name)
}

/** The key of the presence map: the address before any "/", trimmed, in lower case. */
export function bareAddress(address: string): string {
  return (address.split('/')[0] ?? '').trim().toLowerCase()
}

const childText = (element: ElementObject, name: string): string | undefined =>
  element._children?.find((c) => c._tagName === name)?._text

const attribute = (element: ElementObject, name: string): string | undefined => {
  const value = element[name]
  return typeof value === 'string' && value !== '' ? value : undefined
}

/** The address an asynchronous element is about: its `peer`, `from` or `jid`. */
export function addressOf(element: ElementObject, names = ['peer', 'from', 'jid']): string {
  for (const name of names) {
    const value = attribute(element, name)
    if (value) return value
  }
  return ''
}

/**
 * The presence and status text of a `presence` element that is not a subscription message:
 * "unavailable" is offline; else the `presence` and `status` children; a result of offline from an
 * element without type falls back to the `presence` attribute, the `show` attribute, else online.
 */
export function presenceOf(element: ElementObject): { presence: string; statusText: string } {
  const type = attribute(element, 'type')
  const statusText = childText(element, 'status') ?? attribute(element, 'status') ?? ''
  if (type === 'unavailable') return { presence: 'offline', statusText }
  let presence = childText(element, 'presence') ?? 'offline'
  if (presence === 'offline' && type === undefined) {
    presence = attribute(element, 'presence') ?? attribute(element, 'show') ?? 'online'
  }
  return { presence, statusText }
}

export type AvatarPresence =
  | 'online'
  | 'away'
  | 'busy'
  | 'be-back'
  | 'out-lunch'
  | 'in-meeting'
  | 'on-phone'
  | 'offline'

const AVATAR_PRESENCE: Record<string, AvatarPresence> = {
  online: 'online',
  mobile: 'online',
  away: 'away',
  xa: 'away',
  dnd: 'busy',
  busy: 'busy',
  'be-back': 'be-back',
  'out-lunch': 'out-lunch',
  'in-meeting': 'in-meeting',
  'on-phone': 'on-phone',
}

/** The presence an avatar shows for a contact's value. */
export function avatarPresence(presence: string): AvatarPresence {
  return AVATAR_PRESENCE[presence] ?? 'offline'
}
