// Calendars and address books of the native side that an older version of the page created as
// mailboxes on the groupware server are removed there, once per session. These requests name the
// pseudo-folders on purpose and so go past the client's native-folder guard.
import { messageOf } from '@/bridge/failure'
import type { VEXMOClient } from '@/protocol/client'
import { CALDAV_PREFIX, CARDDAV_PREFIX } from './paths'

const PREFIXES = [CALDAV_PREFIX, CARDDAV_PREFIX]

async function listed(client: VEXMOClient, filter: string): Promise<string[]> {
  try {
    const answer = await client.requestNativeCleanup('mailboxList', { filter, pureFolder: 'no' })
    return answer.data
      .map((e) => e.mailbox)
      .filter((m): m is string => typeof m === 'string' && PREFIXES.some((p) => m.startsWith(p)))
  } catch (err) {
    // a server that cannot list them has none to remove for this session
    console.debug('[Cleanup] listing', filter, 'failed:', messageOf(err))
    return []
  }
}

async function remove(client: VEXMOClient, mailbox: string): Promise<void> {
  const send = () => client.requestNativeCleanup('mailboxRemove', { mailbox, children: 'yes' })
  try {
    await send()
    return
  } catch (err) {
    if (!/in use/i.test(messageOf(err))) {
      console.warn('[Cleanup] could not remove', mailbox, messageOf(err))
      return
    }
  }
  for (const handle of [`${mailbox}-MM-1`, `${mailbox}-MM-2`, `${mailbox}-CM-0`, mailbox]) {
    // a handle the server does not hold open needs no closing
    await client.requestNativeCleanup('folderClose', { folder: handle }).catch(() => undefined)
  }
  try {
    await send()
  } catch (err) {
    console.warn('[Cleanup] could not remove', mailbox, 'after closing it:', messageOf(err))
  }
}

/** Removes every mailbox on the server whose path begins with a native prefix. */
export async function removeServerLeftovers(client: VEXMOClient): Promise<void> {
  const names = new Set<string>()
  for (const prefix of PREFIXES) {
    for (const filter of [`${prefix}%`, `${prefix}%/%`, `${prefix}%/%/%`]) {
      for (const name of await listed(client, filter)) names.add(name)
    }
  }
  for (const name of names) await remove(client, name)
}
