// Subscriptions to folders other users share from their file storage, in the subscribe dialog's
// terms: the user's list, a user's shared folders, subscribing and unsubscribing.
import { subscribe, unsubscribe } from '@/services/files/folders'
import { listFiles } from '@/services/files/listing'
import { allNamed, field, fileRequest } from '@/services/files/wire'
import type { FoundMailbox, Subscription } from './subscriptions'

const ownerOf = (path: string) => /^~([^/]+)/.exec(path)?.[1] ?? ''
const afterOwner = (path: string) => path.replace(/^~[^/]*\/?/, '')

export async function listFileSubscriptions(): Promise<Subscription[]> {
  const answer = await fileRequest('fileSubList')
  return allNamed(answer, 'fileSubscription')
    .map((e) => field(e, 'fileName') ?? '')
    .filter((path) => path.startsWith('~'))
    .map((path) => ({ mailbox: path, owner: ownerOf(path), folderName: afterOwner(path) }))
}

/** The folders at the top of `user`'s storage that the signed-in user may list. */
export async function sharedFileFoldersOf(user: string): Promise<FoundMailbox[]> {
  const [items, subscribed] = await Promise.all([listFiles(`~${user}`), listFileSubscriptions()])
  const mine = new Set(subscribed.map((s) => s.mailbox))
  return items
    .filter((i) => i.isDirectory)
    .map((i) => {
      const path = `~${user}/${afterOwner(i.path).replace(/^\/+/, '')}`
      return {
        path,
        name: i.name,
        owner: user,
        mailboxClass: '',
        messages: 0,
        isSubscribed: mine.has(path),
      }
    })
}

export const subscribeFiles = (path: string) => subscribe(path).then(() => undefined)
export const unsubscribeFiles = (path: string) => unsubscribe(path).then(() => undefined)
