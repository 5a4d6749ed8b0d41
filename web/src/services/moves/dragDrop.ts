// Dragging items between the views' lists and folder trees: one current item for the page, drop
// targets that accept their own kind, and the move that a drop starts.
import { logFailure } from '@/bridge/failure'
import { openFolderWithMeta, closeFolder } from '@/services/mail/folderHandles'
import { listBody, request } from '@/services/mail/wire'
import { dispatchMove, type Dispatch } from './dispatch'
import type { MoveStorePort } from './storePort'
import { targetOfPath } from './target'

export type DragKind = 'message' | 'contact' | 'note' | 'task' | 'file'

export interface DragDescriptor {
  type: DragKind
  uid: string
  uids?: string[]
  sourceFolder: string
  sourceFolderHandle?: string
  name?: string
  email?: string
}

export interface DropTarget {
  type: DragKind
  path: string
  name: string
  canAccept?: (item: DragDescriptor) => boolean
}

export const DRAG_MIME = 'application/json'
const BODY_KINDS: readonly DragKind[] = ['message', 'contact', 'note', 'task', 'file']

let current: (DragDescriptor & { dragId: string }) | null = null
let dragging = false
let dragCounter = 0

export const currentDragItem = (): DragDescriptor | null => current

const uidsOf = (d: DragDescriptor): string[] => (d.uids && d.uids.length > 0 ? d.uids : [d.uid])

export function startDrag(event: DragEvent, descriptor: DragDescriptor): void {
  dragCounter += 1
  current = { ...descriptor, dragId: `drag-${Date.now()}-${dragCounter}` }
  dragging = true
  event.dataTransfer?.setData(DRAG_MIME, JSON.stringify(descriptor))
  if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move'
  ;(event.currentTarget as HTMLElement | null)?.classList?.add('dragging')
  document.body.classList.add(`dragging-${descriptor.type}`)
}

function clearClasses(): void {
  document.querySelectorAll('.drag-over').forEach((e) => e.classList.remove('drag-over'))
  document.querySelectorAll('.dragging').forEach((e) => e.classList.remove('dragging'))
  for (const kind of BODY_KINDS) document.body.classList.remove(`dragging-${kind}`)
}

export function endDrag(): void {
  clearClasses()
  current = null
  dragging = false
}

const accepts = (item: DragDescriptor | null, target: DropTarget): item is DragDescriptor =>
  !!item &&
  item.type === target.type &&
  (target.canAccept?.(item) ?? true) &&
  item.sourceFolder !== target.path

export function handleDragOver(event: DragEvent, target: DropTarget): void {
  if (!dragging || !accepts(current, target)) return
  event.preventDefault()
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'move'
  ;(event.currentTarget as HTMLElement | null)?.classList?.add('drag-over')
}

export function handleDragLeave(event: DragEvent): void {
  ;(event.currentTarget as HTMLElement | null)?.classList?.remove('drag-over')
}

function itemOf(event: DragEvent): DragDescriptor | null {
  if (current) return current
  const text = event.dataTransfer?.getData(DRAG_MIME)
  if (!text) return null
  try {
    return JSON.parse(text) as DragDescriptor
  } catch (err) {
    console.error('[DragDrop] Failed to parse drag data', err)
    return null
  }
}

/** Moves server items (contacts, notes, tasks, files) on the server. */
async function serverItems(
  operation: 'messageMove' | 'messageCopy',
  d: DragDescriptor,
  target: DropTarget,
): Promise<void> {
  let handle = d.sourceFolderHandle
  const temporary = !handle
  if (!handle) handle = (await openFolderWithMeta(d.sourceFolder)).handle
  try {
    await request(operation, {
      folder: handle,
      targetMailbox: target.path,
      requestBody: listBody('UID', uidsOf(d)),
    })
  } finally {
    if (temporary)
      await closeFolder(d.sourceFolder).catch(logFailure('[Move] source close failed:'))
  }
}

export interface DropCallbacks {
  store: MoveStorePort
  /** A cross-system move started: its progress can be shown. */
  onDispatch?: (dispatch: Dispatch, target: DropTarget) => void
  onMoved?: (item: DragDescriptor, target: DropTarget) => void
  onError?: (error: unknown, item: DragDescriptor, target: DropTarget) => void
}

async function transfer(
  operation: 'move' | 'copy',
  d: DragDescriptor,
  target: DropTarget,
  cb: DropCallbacks,
): Promise<void> {
  if (d.type !== 'message') {
    await serverItems(operation === 'move' ? 'messageMove' : 'messageCopy', d, target)
    return
  }
  const mails = uidsOf(d).map((uid) => ({ uid, folder: d.sourceFolder }))
  const dispatch = dispatchMove(cb.store, mails, targetOfPath(target.path), { operation })
  cb.onDispatch?.(dispatch, target)
  await dispatch.done
}

export const moveItems = (d: DragDescriptor, target: DropTarget, cb: DropCallbacks) =>
  transfer('move', d, target, cb)
export const copyItems = (d: DragDescriptor, target: DropTarget, cb: DropCallbacks) =>
  transfer('copy', d, target, cb)

export async function handleDrop(
  event: DragEvent,
  target: DropTarget,
  cb: DropCallbacks,
): Promise<void> {
  event.preventDefault()
  event.stopPropagation()
  const item = itemOf(event)
  endDrag()
  if (!item || item.type !== target.type || item.sourceFolder === target.path) return
  try {
    await moveItems(item, target, cb)
    cb.onMoved?.(item, target)
  } catch (err) {
    cb.onError?.(err, item, target)
  }
}

/** Clears every drag class when any drag ends; answers the function that stops listening. */
export function setupGlobalListeners(): () => void {
  const onEnd = () => endDrag()
  document.addEventListener('dragend', onEnd)
  return () => document.removeEventListener('dragend', onEnd)
}
