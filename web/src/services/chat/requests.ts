// The chat's requests to the groupware server, each answering domain records.
import { processFileList, processRosterList } from '@/engine/readers'
import type { EngineElement } from '@/engine/types'
import { getVEXMOClient } from '@/protocol/client'
import { escapeXml, type ElementObject } from '@/protocol/xml'
import { IM_DIRECTORY, type ReadLogBytes } from './historyLog'
import { parseChatDate } from './chatDates'
import { localPart, type Buddy, type PastChat } from './types'

export const XHTML_IM_NS = 'http://jabber.org/protocol/xhtml-im'
export const XHTML_NS = 'http://www.w3.org/1999/xhtml'
export const CHAT_STATES_NS = 'http://jabber.org/protocol/chatstates'

export interface SendOptions {
  type?: string
  subject?: string
  html?: string
}

const answerId = (data: ElementObject[]): string => {
  const first = data[0]
  const id = first?.id ?? first?.messageId
  return typeof id === 'string' ? id : ''
}

/** Sends a text (and its HTML form when given); answers the server's message id or "". */
export async function sendIM(
  peer: string,
  text: string,
  options: SendOptions = {},
): Promise<string> {
  let body = `<body>${escapeXml(text)}</body>`
  if (options.html !== undefined) {
    body += `<html xmlns="${XHTML_IM_NS}"><body xmlns="${XHTML_NS}">${options.html}</body></html>`
  }
  const { data } = await getVEXMOClient().request('sendIM', {
    peer,
    type: options.type,
    subject: options.subject,
    body,
  })
  return answerId(data)
}

export type ChatState = 'composing' | 'paused'

/** Sends only a chat state to a peer. */
export async function sendChatState(peer: string, state: ChatState): Promise<void> {
  await getVEXMOClient().request('sendIM', {
    peer,
    body: `<${state} xmlns="${CHAT_STATES_NS}"/>`,
  })
}

export type RosterMode = 'subBoth' | 'unsubscribed' | 'remove' | 'update'

/** Changes a roster entry: its subscription, its groups and (when given) its display name. */
export async function rosterSet(
  peer: string,
  options: { subscription?: RosterMode; groups?: string[]; name?: string } = {},
): Promise<void> {
  const body = (options.groups ?? []).map((g) => `<group>${escapeXml(g)}</group>`).join('')
  await getVEXMOClient().request('rosterSet', {
    peer,
    subscription: options.subscription,
    name: options.name || undefined,
    ...(body ? { body } : {}),
  })
}

interface RosterRecord {
  jid: string
  name: string
  subscription: string
  groups: string[]
  presence: string
  status: string
}

export interface RosterAnswer {
  roster: Buddy[]
  /** The addresses that ask to see the user. */
  pendingSubscriptions: string[]
}

/** The roster: the contacts with their defaults, and the requests waiting for an answer. */
export async function rosterList(): Promise<RosterAnswer> {
  const { data } = await getVEXMOClient().request('rosterList')
  const read = processRosterList<{
    roster?: RosterRecord[]
    pendingSubscriptions?: { jid: string }[]
  }>(data as EngineElement[])
  // The reader leaves out a pending outgoing request (`ask`): taken from the entries themselves.
  const asks = new Map<string, string>()
  for (const item of data) {
    if (item._tagName === 'rosterItem' && typeof item.ask === 'string' && item.ask) {
      asks.set(String(item.peer ?? ''), item.ask)
    }
  }
  const roster = (read.roster ?? [])
    .filter((r) => r.jid)
    .map(
      (r): Buddy => ({
        jid: r.jid,
        name: r.name || localPart(r.jid),
        groups: r.groups ?? [],
        presence: r.presence || 'offline',
        statusText: r.status ?? '',
        subscription: r.subscription || 'none',
        ...(asks.has(r.jid) ? { ask: asks.get(r.jid) } : {}),
      }),
    )
  const pendingSubscriptions = (read.pendingSubscriptions ?? []).map((p) => p.jid).filter(Boolean)
  return { roster, pendingSubscriptions }
}

interface FileRecord {
  name: string
  size: number
  modified: string
}

const GROUP_PREFIXES = ['chatgroup-', 'uniqtask-']

/** The past conversations: the chat folder's logs (not "delayed.log"), newest first. */
export async function listPastChats(): Promise<PastChat[]> {
  const { data } = await getVEXMOClient().request('fileList', { directory: IM_DIRECTORY })
  const files = processFileList<FileRecord[]>(data as EngineElement[])
  return (Array.isArray(files) ? files : [])
    .filter((f) => f.name.endsWith('.log') && f.name !== 'delayed.log')
    .map((f) => {
      const peer = f.name.slice(0, -'.log'.length)
      return {
        peer,
        fileName: f.name,
        size: Number(f.size) || 0,
        timeModified: parseChatDate(f.modified) ?? new Date(0),
        isGroup: GROUP_PREFIXES.some((p) => peer.startsWith(p)),
      }
    })
    .sort((a, b) => b.timeModified.getTime() - a.timeModified.getTime())
}

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text.replace(/\s+/g, ''))
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** The byte reader of one file of the user's storage (`fileRead` by position and limit). */
export function fileBytesReader(fileName: string): ReadLogBytes {
  return async (position, limit) => {
    const { data } = await getVEXMOClient().request('fileRead', { fileName, position, limit })
    const answer = data[0]
    const encoded = answer?._children?.find((c) => c._tagName === 'base64')?._text ?? ''
    return { bytes: base64Bytes(encoded), fileSize: Number(answer?.fileSize ?? 0) || 0 }
  }
}
