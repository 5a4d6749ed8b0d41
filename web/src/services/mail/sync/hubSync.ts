// Paged mail sync through the notification hub, and the hub's mail notices.
import { logFailure } from '@/bridge/failure'
import { isServerPath } from '../folderPaths'
import {
  deleteUids,
  getKnownUIDs,
  putEnriched,
  queueEnrichment,
  type MailSyncRow,
} from './mailSyncRows'

type HubCall = (operation: string, body: Record<string, unknown>) => Promise<unknown>

let hub: HubCall | null = null
let account = ''
let sessionId = ''
const buffered = new Set<string>()
const lastRequest = new Map<string, number>()
// mailbox → the known UIDs its paging started from: every page names the same set, so that the
// hub's offsets count within one list of missing rows
const paging = new Map<string, number[]>()

async function send(mailbox: string, offset: number): Promise<void> {
  if (!hub) return
  const known = offset === 0 ? await getKnownUIDs(mailbox) : (paging.get(mailbox) ?? [])
  paging.set(mailbox, known)
  const answer = (await hub('mail/sync-request', {
    account,
    sessionId,
    mailbox,
    knownUIDs: known,
    limit: 200,
    offset,
  })) as { ok?: boolean } | null
  if (!answer?.ok) paging.delete(mailbox)
}

export function requestMailSync(call: HubCall, acct: string, session: string, mailbox: string) {
  const first = hub === null
  hub = call
  account = acct
  sessionId = session
  if (first) {
    for (const f of buffered) if (f !== mailbox) void request(f)
    buffered.clear()
  }
  return request(mailbox)
}

async function request(mailbox: string): Promise<void> {
  const now = Date.now()
  if (now - (lastRequest.get(mailbox) ?? -Infinity) < 2000) return
  lastRequest.set(mailbox, now)
  await send(mailbox, 0).catch((err: unknown) => {
    paging.delete(mailbox)
    console.warn('[MailSync] hub sync-request failed:', err)
  })
}

export function requestMailSyncForFolder(folder: string): void {
  if (!isServerPath(folder)) return
  if (!hub) buffered.add(folder)
  else void request(folder)
}

export async function declareKnownToNotifyHub(mailbox: string, uids: (string | number)[]) {
  if (!hub) return
  const rows = uids
    .map(Number)
    .filter((u) => Number.isInteger(u) && u > 0)
    .map((uid) => ({ mailbox, uid }))
  try {
    await hub('mail/declare-known', { sessionId, rows })
  } catch (err) {
    console.warn('[MailSync] declare-known failed:', err)
  }
}

export function unregisterMailSyncDefaults(): void {
  hub = null
  account = ''
  sessionId = ''
  buffered.clear()
  lastRequest.clear()
  paging.clear()
}

interface NoticeDetail {
  kind: string
  payload: Record<string, unknown> | null
}

async function onNotice(detail: NoticeDetail): Promise<void> {
  const p = detail.payload ?? {}
  if (detail.kind === 'mailAdded') {
    const rows = (p.rows as Omit<MailSyncRow, 'key' | 'pending_enrichment'>[]) ?? []
    await putEnriched(rows)
    queueEnrichment(
      rows.map((r) => ({ ...r, key: `${r.mailbox}/${r.uid}`, pending_enrichment: false })),
    )
    window.dispatchEvent(
      new CustomEvent('zelvo-mail-sync-added', { detail: { mailbox: p.syncMailbox, rows } }),
    )
  } else if (detail.kind === 'mailSyncComplete') {
    const mailbox = String(p.mailbox ?? '')
    await deleteUids(mailbox, (p.staleClientUIDs as number[]) ?? [])
    if (p.more === true && paging.has(mailbox)) {
      await send(mailbox, Number(p.nextOffset ?? 0))
    } else {
      paging.delete(mailbox)
      window.dispatchEvent(
        new CustomEvent('zelvo-mail-sync-done', {
          detail: {
            mailbox,
            rowsSent: p.rowsSent,
            staleClientUIDs: p.staleClientUIDs,
            totalMissing: p.totalMissing,
          },
        }),
      )
    }
  }
}

window.addEventListener('zelvo-notify', (e) => {
  onNotice((e as CustomEvent<NoticeDetail>).detail).catch((err: unknown) =>
    console.warn('[MailSync] hub notice failed:', err),
  )
})

window.addEventListener('zelvo:cache-delta', (e) => {
  const d = (e as CustomEvent<{ folder: string; removed?: string[] }>).detail
  const numeric = (d.removed ?? []).filter((u) => /^\d+$/.test(u))
  if (numeric.length)
    deleteUids(d.folder, numeric).catch(logFailure('[MailSync] rows write failed:'))
})
