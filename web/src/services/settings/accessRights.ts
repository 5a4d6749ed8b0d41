// What the access-rights tab asks of the server: the account's list, send-as, shares.
import { getVEXMOClient } from '@/protocol/client'
import { escapeXml } from '@/protocol/xml'
import { unsubscribe as unsubscribeFolder } from '@/services/files/folders'
import { listFromHelper, runHelper } from './accessRightsHelper'
import { updateAccountAcl } from './requests'

export interface ShareLine {
  identity: string
  rights: string
}

export interface MyShares {
  mailboxShares: { mailbox: string; sharedWith: ShareLine[] }[]
  fileShares: { path: string; sharedWith: ShareLine[] }[]
}

export interface Subscription {
  owner?: string
  path?: string
  folder?: string
}

export interface SharedWithMe {
  mailSubscriptions: Subscription[]
  fileSubscriptions: Subscription[]
}

export const myShares = (): Promise<MyShares> =>
  listFromHelper<MyShares>('getMyShares', { mailboxShares: [], fileShares: [] })

export const sharedWithMe = (): Promise<SharedWithMe> =>
  listFromHelper<SharedWithMe>('getSharedWithMe', { mailSubscriptions: [], fileSubscriptions: [] })

/** The users allowed to send as this account. */
export async function sendAsUsers(): Promise<string[]> {
  const config = await listFromHelper<{ allowed?: unknown }>('getSendAsConfig', { allowed: [] })
  const allowed = config?.allowed
  if (Array.isArray(allowed)) return allowed.map(String).filter(Boolean)
  if (typeof allowed === 'string')
    return allowed
      .split(',')
      .map((u) => u.trim())
      .filter(Boolean)
  return []
}

export async function updateSendAs(users: readonly string[]): Promise<void> {
  await runHelper('updateSendAs', { allowed: users.join(',') })
}

export async function revokeAccess(
  type: 'mailbox' | 'file',
  target: string,
  identity: string,
): Promise<void> {
  await runHelper('revokeAccess', { type, target, identity })
}

export async function saveAccountAcl(elements: readonly string[]): Promise<void> {
  if (elements.length > 0) await updateAccountAcl(elements.join(''))
}

/** The path a subscription stands for: its own, else "~<owner>/<folder>". */
export const subscriptionPath = (s: Subscription): string =>
  s.path || `~${s.owner ?? ''}/${s.folder ?? ''}`

/** Ends a subscription to another user's mail folder or file folder. */
export async function unsubscribe(kind: 'mail' | 'file', path: string): Promise<void> {
  if (kind === 'file') {
    await unsubscribeFolder(path)
    return
  }
  await getVEXMOClient().request('mailboxSubUpdate', {
    body: `<mailboxSubscription mailbox="${escapeXml(path)}" mode="remove"/>`,
  })
}
