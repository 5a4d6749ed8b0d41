// Moving or copying server messages to a server folder in one bulk operation per source folder,
// keeping the rows, their bodies and the mail-sync rows under the new UIDs.
import { logFailure } from '@/bridge/failure'
import * as cache from '@/services/mail/cache/mailCache'
import { CONTENT_FIELDS, type MailContent, type MailMessage } from '@/services/mail/types'
import { getEmails } from '@/services/mail/reading'
import * as ops from '@/services/mail/messageOps'
import { declareKnownToNotifyHub } from '@/services/mail/sync/hubSync'
import {
  beginMoveTransfer,
  finishMoveTransfer,
  transferRows,
} from '@/services/mail/sync/mailSyncRows'
import { removeFromSearchResults } from '@/services/search/searchState'
import { pairByPosition, pairUids, type UidPair } from './pairing'
import type { MoveStorePort } from './storePort'
import type { MailToMove } from './target'

export const BROWSE_PAGE = 500
export const BROWSE_PAGES = 50

function bodyOf(row: MailMessage): MailContent | undefined {
  const body: Record<string, unknown> = {}
  const source = row as unknown as Record<string, unknown>
  for (const key of [...CONTENT_FIELDS, 'attachments'] as const) {
    if (source[key] !== undefined) body[key] = source[key]
  }
  return row.htmlBody !== undefined || row.textBody !== undefined
    ? (body as MailContent)
    : undefined
}

/** Fills the Message-IDs the rows lack by browsing the folder, 500 positions a page. */
async function fillMessageIds(
  folder: string,
  rows: Map<string, MailMessage>,
  messageCount: number,
): Promise<void> {
  const missing = new Set([...rows.values()].filter((r) => !r.messageId).map((r) => r.uid))
  for (let page = 0; page < BROWSE_PAGES && missing.size > 0; page++) {
    const from = page * BROWSE_PAGE
    if (from >= messageCount) break
    const listed = await getEmails(folder, { from, till: from + BROWSE_PAGE - 1 })
    for (const m of listed) {
      if (!m.messageId || !missing.has(m.uid)) continue
      rows.set(m.uid, { ...rows.get(m.uid)!, messageId: m.messageId })
      missing.delete(m.uid)
    }
    if (listed.length < BROWSE_PAGE) break
  }
}

async function pairsOf(
  target: string,
  oldUids: string[],
  newUids: string[],
  rows: Map<string, MailMessage>,
): Promise<UidPair[]> {
  try {
    const ids = oldUids.map((u) => rows.get(u)?.messageId).filter((id): id is string => !!id)
    const mapping = await ops.mapMessageIdsToUids(target, ids)
    return pairUids(oldUids, newUids, (u) => rows.get(u)?.messageId, mapping)
  } catch (err) {
    console.warn('[Move] Message-ID mapping failed; pairing by position:', err)
    return pairByPosition(oldUids, newUids)
  }
}

/** One source folder's messages to a server folder. A failing bulk call puts back the rows of
 * the pages not done and the counters, and rejects. */
export async function fastServerTransfer(
  store: MoveStorePort,
  folder: string,
  mails: readonly MailToMove[],
  target: string,
  operation: 'move' | 'copy',
): Promise<void> {
  const uids = mails.map((m) => m.uid)
  const rows = new Map<string, MailMessage>()
  const shown = new Set<string>()
  for (const m of mails) {
    const row = store.rowOf(folder, m.uid)
    if (row) shown.add(m.uid)
    rows.set(m.uid, row ?? ({ ...m, folder } as unknown as MailMessage))
  }
  const sourceCount = store.findMailboxCount(folder)
  await fillMessageIds(folder, rows, sourceCount)

  const move = operation === 'move'
  const targetCount = store.findMailboxCount(target)
  if (move) {
    beginMoveTransfer(folder, uids)
    for (const uid of uids) store.applyMailboxUpdate(folder, { mode: 'removed', uid })
    removeFromSearchResults(folder, uids)
    store.applyMailboxUpdate(folder, {
      mode: 'counter',
      messageCount: Math.max(0, sourceCount - uids.length),
    })
    store.applyMailboxUpdate(target, { mode: 'counter', messageCount: targetCount + uids.length })
  }

  const done = new Set<string>()
  const onPage = async (oldUids: string[], newUids: string[]) => {
    for (const uid of oldUids) done.add(uid)
    const pairs = await pairsOf(target, oldUids, newUids, rows)
    if (move) {
      await transferRows(
        pairs.map((p) => ({
          fromMailbox: folder,
          fromUid: p.oldUid,
          toMailbox: target,
          toUid: p.newUid,
        })),
      )
      await declareKnownToNotifyHub(
        target,
        pairs.map((p) => p.newUid),
      )
    }
    for (const p of pairs) {
      const row = rows.get(p.oldUid)!
      const body = bodyOf(row)
      store.registerPendingUidSwap(target, p.oldUid, p.newUid, {
        fromFolder: folder,
        ...(body ? { body } : {}),
      })
      store.applyMailboxUpdate(target, {
        mode: 'added',
        uid: p.newUid,
        email: { ...row, uid: p.newUid, folder: target },
      })
    }
  }

  try {
    await (move ? ops.moveEmails : ops.copyEmails)(folder, target, uids, onPage)
  } catch (err) {
    if (move) {
      for (const uid of uids) {
        if (shown.has(uid) && !done.has(uid))
          store.applyMailboxUpdate(folder, { mode: 'added', uid, email: rows.get(uid)! })
      }
      store.applyMailboxUpdate(folder, {
        mode: 'counter',
        messageCount: Math.max(0, sourceCount - done.size),
      })
      store.applyMailboxUpdate(target, { mode: 'counter', messageCount: targetCount + done.size })
    }
    throw err
  } finally {
    finishMoveTransfer(folder, uids)
  }
  if (move) {
    for (const uid of uids)
      cache.removeCachedEmail(folder, uid).catch(logFailure('[Move] cache write failed:'))
  }
}
