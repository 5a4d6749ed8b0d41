// One request for a folder's changes since a sync id ("mailboxSync"), read into summaries,
// removals and flag changes.
import { openFolderWithMeta } from '../folderHandles'
import { request } from '../wire'
import { getClientID } from './clientId'
import { readPage, type PageResult } from './offlineSync'

export interface FolderChanges extends PageResult {
  uidValidity: number
  messageCount: number
}

export async function fetchChanges(
  folder: string,
  syncID: string,
  limit = 500,
): Promise<FolderChanges> {
  const open = await openFolderWithMeta(folder)
  const rows = await request('mailboxSync', {
    folder: open.handle,
    syncID,
    clientID: getClientID(),
    limit,
  })
  return {
    ...readPage(rows, folder, null),
    uidValidity: open.uidValidity,
    messageCount: open.messageCount,
  }
}
