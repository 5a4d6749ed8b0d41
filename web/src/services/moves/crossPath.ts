// Copying messages one by one as raw messages to the other system, then deleting each source
// after its copy was appended: an interrupted move leaves copies, never losses.
import { messageOf } from '@/bridge/failure'
import * as imap from '@/bridge/imap'
import { parseImapPath } from '@/services/mail/folderPaths'
import * as ops from '@/services/mail/messageOps'
import { appendFlags } from './appendFlags'
import { appendOverImaps } from './ephemeralAppend'
import { ProgressRecord, type CrossHandle } from './progress'
import { readRawBase64 } from './rawSource'
import { appendImapMessageToZqkViaVexmo } from './serverAppend'
import type { MailToMove, MoveTarget } from './target'

export const DEFAULT_WORKERS = 4
export const MAX_WORKERS = 16

export const clampWorkers = (n: number | undefined): number =>
  Math.min(
    MAX_WORKERS,
    Math.max(1, Math.floor(Number.isFinite(n) ? (n as number) : DEFAULT_WORKERS)),
  )

/** Appends the raw message with the flags the user set on it, so that a move loses none. */
async function appendToTarget(mail: MailToMove, target: MoveTarget): Promise<void> {
  const flags = appendFlags(mail.flags ?? [], target.kind === 'imap')
  if (target.kind === 'imap') {
    const raw = await readRawBase64(mail)
    await imap.appendMessage(target.accountId, target.mailbox, raw, flags)
    return
  }
  const source = parseImapPath(mail.folder)
  if (!source) throw new Error('ZQK target requires IMAP source for VEXMO-reconstruct fallback')
  const raw = await readRawBase64(mail)
  if (await appendOverImaps(target.folder, raw, flags)) return
  await appendImapMessageToZqkViaVexmo(source.accountId, source.mailbox, mail.uid, target.folder)
}

async function deleteSource(mail: MailToMove): Promise<void> {
  const source = parseImapPath(mail.folder)
  if (source) await imap.deleteMessagesBatch(source.accountId, source.mailbox, [mail.uid])
  else await ops.deleteEmails(mail.folder, [mail.uid])
  window.dispatchEvent(
    new CustomEvent('zelvo:cross-system-mail-moved', {
      detail: { folder: mail.folder, uid: mail.uid },
    }),
  )
}

export function startCrossMove(
  mails: readonly MailToMove[],
  target: MoveTarget,
  options: { deleteAfter: boolean; concurrency?: number },
): CrossHandle {
  const record = new ProgressRecord(mails.length)
  let next = 0
  const worker = async () => {
    while (!record.state.cancelled && next < mails.length) {
      const mail = mails[next++]!
      record.state.currentMail = { from: mail.from ?? '', subject: mail.subject ?? '' }
      record.tell()
      try {
        await appendToTarget(mail, target)
        if (options.deleteAfter) await deleteSource(mail)
        record.state.succeeded += 1
      } catch (err) {
        record.state.failed += 1
        record.state.errors.push({
          uid: mail.uid,
          folder: mail.folder,
          message: messageOf(err),
        })
      }
      record.state.processed += 1
      record.tell()
    }
  }
  const workers = Math.min(clampWorkers(options.concurrency), Math.max(1, mails.length))
  const result = Promise.all(Array.from({ length: workers }, worker)).then(() => {
    record.state.currentMail = null
    record.tell()
    return record.copy()
  })
  return {
    cancel: () => {
      if (record.state.cancelled) return
      record.state.cancelled = true
      record.tell()
    },
    subscribe: (listener) => record.subscribe(listener),
    result,
  }
}
