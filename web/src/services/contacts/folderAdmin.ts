// Creating, renaming, removing contact folders and moving contacts between them.
import { getVEXMOClient } from '@/protocol/client'
import { CONTACT_CLASS, request } from './server'

export async function createContactFolder(name: string, parent?: string): Promise<void> {
  await request('mailboxCreate', {
    mailbox: parent ? `${parent}/${name}` : name,
    mailboxClass: CONTACT_CLASS,
  })
}

/** Renames the last segment of `path`; answers the new path. */
export async function renameContactFolder(path: string, name: string): Promise<string> {
  const target = [...path.split('/').slice(0, -1), name].join('/')
  await request('mailboxRename', { mailbox: path, newMailbox: target })
  return target
}

/** Removes a folder; with sub-folders they go along ("children" is the attribute the server
 * reads for that). */
export async function removeContactFolder(path: string, withChildren: boolean): Promise<void> {
  await request('mailboxRemove', { mailbox: path, children: withChildren ? 'yes' : undefined })
}

/** Moves an item of the open folder `handle` to the contact folder `target`. */
export async function moveContact(handle: string, uid: string, target: string): Promise<void> {
  await request('messageMove', {
    folder: handle,
    targetMailbox: target,
    requestBody: getVEXMOClient().formRequestBody({ xml: { node: 'UID', body: { text: uid } } }),
  })
}
