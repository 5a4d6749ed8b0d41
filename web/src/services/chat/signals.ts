// The chat's live traffic: binding to the server's IM signals and reading what it pushes.
import { getVEXMOClient } from '@/protocol/client'
import type { ElementObject } from '@/protocol/xml'
import { readIncomingIM, type IncomingIM } from './incoming'
import { addressOf, presenceOf } from './presence'

/** A pushed `presence`: a subscription request (`type` "subscribe") or a contact's presence. */
export interface PresenceSignal {
  address: string
  type: string | undefined
  presence: string
  statusText: string
}

/** A pushed `rosterItem`: a contact added, changed or removed (`subscription` "remove"). */
export interface RosterItemSignal {
  jid: string
  subscription: string
  groups: string[]
  name: string | undefined
  ask: string | undefined
}

export interface ChatSignalHandlers {
  readIM(message: IncomingIM): void
  presence(signal: PresenceSignal): void
  rosterItem(signal: RosterItemSignal): void
}

const attributeText = (element: ElementObject, name: string): string | undefined =>
  typeof element[name] === 'string' ? (element[name] as string) : undefined

/** What a `presence` element says, or null when it names no address. */
export function readPresenceSignal(element: ElementObject): PresenceSignal | null {
  const address = addressOf(element)
  if (!address) return null
  return { address, type: attributeText(element, 'type'), ...presenceOf(element) }
}

/** What a `rosterItem` element says, or null when it names no address. */
export function readRosterItem(element: ElementObject): RosterItemSignal | null {
  const jid = addressOf(element, ['peer', 'jid'])
  if (!jid) return null
  return {
    jid,
    subscription: attributeText(element, 'subscription') ?? 'none',
    groups: (element._children ?? [])
      .filter((c) => c._tagName === 'group')
      .map((g) => g._text ?? ''),
    name: attributeText(element, 'name'),
    ask: attributeText(element, 'ask') || undefined,
  }
}

/** Subscribes the handlers to the pushed chat elements; answers the unsubscribers. */
export function subscribeChatSignals(handlers: ChatSignalHandlers): (() => void)[] {
  const client = getVEXMOClient()
  return [
    client.onAsync('readIM', (e) => {
      const message = readIncomingIM(e)
      if (message) handlers.readIM(message)
    }),
    client.onAsync('presence', (e) => {
      const signal = readPresenceSignal(e)
      if (signal) handlers.presence(signal)
    }),
    client.onAsync('rosterItem', (e) => {
      const signal = readRosterItem(e)
      if (signal) handlers.rosterItem(signal)
    }),
  ]
}

/** Asks the server to push messages and presence to this client. */
export async function bindChatSignals(clientID: string): Promise<void> {
  await getVEXMOClient().request('signalBind', { clientID, readIM: 'yes', presence: 'yes' })
}

/** Ends the server's pushes to the earlier binding. */
export async function unbindChatSignals(): Promise<void> {
  await getVEXMOClient().request('signalUnbind')
}

/** The signed-in user's address, the other side of every chat. */
export function ownAddress(): string {
  return getVEXMOClient().getUserName()
}
