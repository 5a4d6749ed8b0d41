// Moving or copying messages to a folder: in one batch on the target's own system (the fast
// path), else one by one across systems (the cross path).
import * as imap from '@/bridge/imap'
import { parseImapPath } from '@/services/mail/folderPaths'
import { startCrossMove } from './crossPath'
import { fastServerTransfer } from './fastServer'
import type { CrossHandle } from './progress'
import type { MoveStorePort } from './storePort'
import { onTargetSystem, pathOfTarget, type MailToMove, type MoveTarget } from './target'

export interface DispatchOptions {
  operation?: 'move' | 'copy'
  deleteAfter?: boolean
  concurrency?: number
}

export type Dispatch =
  | { mode: 'fast'; done: Promise<void> }
  | { mode: 'cross'; handle: CrossHandle; done: Promise<void> }

function byFolder(mails: readonly MailToMove[]): Map<string, MailToMove[]> {
  const groups = new Map<string, MailToMove[]>()
  for (const m of mails) groups.set(m.folder, [...(groups.get(m.folder) ?? []), m])
  return groups
}

async function fast(
  store: MoveStorePort,
  groups: Map<string, MailToMove[]>,
  target: MoveTarget,
  operation: 'move' | 'copy',
): Promise<void> {
  for (const [folder, mails] of groups) {
    if (target.kind === 'zqk') {
      await fastServerTransfer(store, folder, mails, target.folder, operation)
      continue
    }
    const source = parseImapPath(folder)!
    const uids = mails.map((m) => m.uid)
    await (operation === 'copy' ? imap.copyMessagesBatch : imap.moveMessagesBatch)(
      source.accountId,
      source.mailbox,
      uids,
      target.mailbox,
    )
  }
}

export function dispatchMove(
  store: MoveStorePort,
  mails: readonly MailToMove[],
  target: MoveTarget,
  options: DispatchOptions = {},
): Dispatch {
  const targetPath = pathOfTarget(target)
  const moving = mails.filter((m) => m.folder !== targetPath)
  if (moving.length === 0) return { mode: 'fast', done: Promise.resolve() }
  const operation = options.operation ?? 'move'
  const groups = byFolder(moving)
  if ([...groups.keys()].every((f) => onTargetSystem(f, target))) {
    return { mode: 'fast', done: fast(store, groups, target, operation) }
  }
  // a copy to the other system takes the flags along: those of the store's rows when not given
  const withFlags = moving.map((m) =>
    m.flags ? m : { ...m, flags: store.rowOf(m.folder, m.uid)?.flags ?? [] },
  )
  const handle = startCrossMove(withFlags, target, {
    deleteAfter: options.deleteAfter ?? operation === 'move',
    concurrency: options.concurrency,
  })
  return { mode: 'cross', handle, done: handle.result.then(() => undefined) }
}
