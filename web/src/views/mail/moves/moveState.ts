// The mail view's moves: the move dialog's messages, the progress dialog's dispatch, row dragging
// and drops on folders, all routed to the move dispatcher.
import { messageOf } from '@/bridge/failure'
import { shallowRef } from 'vue'
import { getFolderInfo } from '@/services/mail/folderHandles'
import { isServerPath, parseImapPath } from '@/services/mail/folderPaths'
import type { MailMessage } from '@/services/mail/types'
import { dispatchMove, type Dispatch } from '@/services/moves/dispatch'
import {
  currentDragItem,
  DRAG_MIME,
  endDrag,
  startDrag,
  type DragDescriptor,
} from '@/services/moves/dragDrop'
import type { CrossHandle } from '@/services/moves/progress'
import type { MoveStorePort } from '@/services/moves/storePort'
import { targetOfPath, type MailToMove } from '@/services/moves/target'
import { useImapStore } from '@/stores/imap'
import { useMailStore } from '@/stores/mail'

export const EMAILS_MIME = 'application/x-zelvo-emails'

export const moveDialog = shallowRef<MailToMove[] | null>(null)
export const progress = shallowRef<{ handle: CrossHandle; target: string } | null>(null)

export function mailStorePort(): MoveStorePort {
  const mail = useMailStore()
  return {
    rowOf: (folder, uid) =>
      mail.emails.find((m) => m.uid === uid && (m.folder || mail.currentFolder) === folder),
    applyMailboxUpdate: (folder, update) => mail.applyMailboxUpdate(folder, update),
    registerPendingUidSwap: (folder, oldUid, newUid, info) =>
      mail.registerPendingUidSwap(folder, oldUid, newUid, info),
    findMailboxCount: (folder) => mail.findMailboxCount(folder),
  }
}

/** A readable name of a folder path for the progress dialog. */
export function targetName(path: string): string {
  const imap = parseImapPath(path)
  return imap ? imap.mailbox : path
}

export const toMove = (m: MailMessage): MailToMove => ({
  uid: m.uid,
  folder: m.folder,
  from: m.from,
  subject: m.subject,
  flags: m.flags,
})

/** Hands the messages to the dispatcher; a cross-system move shows its progress. A failing fast
 * move rejects with its text. */
export async function moveMessages(
  mails: MailToMove[],
  path: string,
  operation: 'move' | 'copy' = 'move',
): Promise<void> {
  const mail = useMailStore()
  if (operation === 'move') mail.deselectAll()
  const dispatch: Dispatch = dispatchMove(mailStorePort(), mails, targetOfPath(path), {
    operation,
  })
  if (dispatch.mode === 'cross')
    progress.value = { handle: dispatch.handle, target: targetName(path) }
  try {
    await dispatch.done
  } finally {
    // the IMAP list is the account's listing: read it again once its messages moved
    const imap = useImapStore()
    if (imap.isImapMode && mails.some((m) => parseImapPath(m.folder) !== null))
      void imap.refreshMailbox()
  }
}

/** Drags the selection when the row is selected, else the row alone. */
export function onRowDragStart(e: DragEvent, row: MailMessage, rows: readonly MailMessage[]): void {
  const mail = useMailStore()
  const picked = mail.selectedIds.has(row.uid)
    ? rows.filter((m) => mail.selectedIds.has(m.uid) && m.folder === row.folder)
    : [row]
  const handle = getFolderInfo(row.folder)?.handle
  const descriptor: DragDescriptor = {
    type: 'message',
    uid: picked[0]!.uid,
    sourceFolder: row.folder,
    ...(handle ? { sourceFolderHandle: handle } : {}),
    ...(picked.length > 1 ? { uids: picked.map((m) => m.uid) } : {}),
  }
  startDrag(e, descriptor)
  e.dataTransfer?.setData(
    EMAILS_MIME,
    JSON.stringify(picked.map((m) => ({ uid: m.uid, subject: m.subject, size: m.size }))),
  )
  if (e.dataTransfer) setDragImage(e.dataTransfer, picked)
}

function setDragImage(dt: DataTransfer, picked: MailMessage[]): void {
  const label = document.createElement('div')
  label.className = 'move-drag-image'
  label.textContent =
    picked.length > 1
      ? `${picked.length} mails`
      : (picked[0]!.subject || '(no subject)').slice(0, 48)
  document.body.appendChild(label)
  dt.setDragImage(label, 0, 0)
  setTimeout(() => label.remove(), 0)
}

/** Whether the dragged rows may drop on `path`: never on their own folder. */
export function canDropOn(path: string): boolean {
  const item = currentDragItem()
  return (
    !!item &&
    item.type === 'message' &&
    item.sourceFolder !== path &&
    (isServerPath(path) || parseImapPath(path) !== null)
  )
}

export function onFolderDragOver(e: DragEvent, path: string): void {
  if (!canDropOn(path)) return
  e.preventDefault()
  if (e.dataTransfer) e.dataTransfer.dropEffect = 'move'
  ;(e.currentTarget as HTMLElement | null)?.classList.add('drag-over')
}

export function onFolderDragLeave(e: DragEvent): void {
  ;(e.currentTarget as HTMLElement | null)?.classList.remove('drag-over')
}

export function onFolderDrop(e: DragEvent, path: string): void {
  onFolderDragLeave(e)
  void dropOnFolder(e, path)
}

/** Opens the move dialog for the selected ones of the shown rows. */
export function openMoveDialog(rows: readonly MailMessage[]): void {
  const mail = useMailStore()
  const picked = rows.filter((m) => mail.selectedIds.has(m.uid))
  if (picked.length > 0) moveDialog.value = picked.map(toMove)
}

function parsed(text: string): DragDescriptor | null {
  try {
    return JSON.parse(text) as DragDescriptor
  } catch {
    console.error('[DragDrop] Failed to parse drag data')
    return null
  }
}

/** A drop of dragged rows on a folder: moved there, unless it is their own folder. */
export async function dropOnFolder(e: DragEvent, path: string): Promise<void> {
  e.preventDefault()
  const d = currentDragItem() ?? parsed(e.dataTransfer?.getData(DRAG_MIME) ?? '')
  endDrag()
  if (!d || d.type !== 'message' || d.sourceFolder === path) return
  const uids = d.uids && d.uids.length > 0 ? d.uids : [d.uid]
  const mail = useMailStore()
  const mails = uids.map(
    (uid) =>
      mail.emails.find(
        (m) => m.uid === uid && (m.folder || mail.currentFolder) === d.sourceFolder,
      ) ?? ({ uid, folder: d.sourceFolder } as MailMessage),
  )
  try {
    await moveMessages(
      mails.map((m) => ({ ...toMove(m), folder: d.sourceFolder })),
      path,
    )
  } catch (err) {
    mail.error = messageOf(err)
  }
}
