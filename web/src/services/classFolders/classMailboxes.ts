// Mailboxes of one class (task lists, notebooks): listing and their administration.
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient, type RequestAttributes } from '@/protocol/client'

const send = async (operation: string, attributes: RequestAttributes) =>
  (await getVEXMOClient().request(operation, attributes)).data

/** The mailboxes of a class: path and message count, in the server's order. */
export async function listClassMailboxes(
  mailboxClass: string,
): Promise<{ path: string; messages: number }[]> {
  const answer = await send('mailboxList', { filter: '*', pureFolder: 'no', mailboxClass })
  return answer
    .filter((e) => typeof e.mailbox === 'string' && e.mailbox)
    .map((e) => ({ path: String(e.mailbox), messages: Number(e.Messages ?? e.messages ?? 0) || 0 }))
}

async function attempt(operation: string, attributes: RequestAttributes): Promise<boolean> {
  try {
    await send(operation, attributes)
    return true
  } catch (err) {
    console.error(`[${operation}] Error:`, messageOf(err, ''))
    return false
  }
}

export const createClassMailbox = (mailbox: string, mailboxClass: string) =>
  attempt('mailboxCreate', { mailbox, mailboxClass })

export const renameClassMailbox = (mailbox: string, newMailbox: string) =>
  attempt('mailboxRename', { mailbox, newMailbox })

export const removeClassMailbox = (mailbox: string) => attempt('mailboxRemove', { mailbox })
