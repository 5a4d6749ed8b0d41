// Page side of the mail data benchmark (bench/mail_data): timings taken inside the page.
import { watch } from 'vue'
import { cacheSearch, cacheSetFolderMeta, cacheUpdateFlags } from '@/engine/facade'
import { initDesktopCache, saveDesktopCache } from '@/services/mail/cache/desktopCache'
import { indexEmails, setCacheUsername } from '@/services/mail/cache/mailCache'
import { openFolderWithMeta } from '@/services/mail/folderHandles'
import { syncSingleFolder } from '@/services/mail/sync/offlineSync'
import { getClientID } from '@/services/mail/sync/clientId'
import type { MailMessage } from '@/services/mail/types'
import { request, sleep } from '@/services/mail/wire'
import { useMailStore } from '@/stores/mail'
import { loadSyncSettings } from '@/services/mail/sync/settings'

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!

/** Fills the desktop cache with `count` summaries of `folder`. */
export async function fillCache(folder: string, count: number) {
  setCacheUsername('alice')
  await initDesktopCache('alice')
  const start = Date.UTC(2024, 0, 1)
  const rows: MailMessage[] = []
  for (let i = 1; i <= count; i += 1) {
    rows.push({
      uid: String(i),
      folder,
      from: `Sender ${i % 500} <s${i % 500}@example.test>`,
      to: 'alice@example.test',
      toList: ['alice@example.test'],
      subject: `Message ${i} about topic ${i % 97}`,
      date: new Date(start + i * 60000).toISOString(),
      size: 1000 + i,
      flags: i % 3 ? ['Seen'] : [],
      hasAttachment: i % 7 === 0,
      read: i % 3 !== 0,
      flagged: false,
    })
  }
  for (let i = 0; i < rows.length; i += 10000) indexEmails(folder, rows.slice(i, i + 10000))
  const open = await openFolderWithMeta(folder)
  cacheSetFolderMeta(folder, {
    uidValidity: open.uidValidity,
    messageCount: count,
    lastSync: Date.now(),
    syncID: '0',
    clientID: getClientID(),
  })
}

/** Time until the folder's first rows show, and the engine's own read of the same 50 rows. */
export async function folderOpen(folder: string, other: string, runs: number) {
  const store = useMailStore()
  const open: number[] = []
  const bare: number[] = []
  for (let r = 0; r < runs; r += 1) {
    await store.loadEmails(other)
    let shown = 0
    const t0 = performance.now()
    const stop = watch(
      () => store.emails,
      (list) => {
        if (!shown && store.cacheMode && list.length >= 50) shown = performance.now()
      },
      { flush: 'sync' },
    )
    await store.loadEmails(folder)
    stop()
    open.push(shown - t0)
    const t1 = performance.now()
    cacheSearch({ folder, query: '', limit: 50 })
    bare.push(performance.now() - t1)
  }
  return { open: median(open), bare: median(bare) }
}

/** One save of the whole cache after a change (one message's flags). The program's own delayed
 * saves of its earlier changes may come due at any time and run ahead of the measured save, which
 * then finds its change written already; such a run is no measurement, so the next message is
 * changed and saved again until the measured save is the one that wrote. */
export async function cacheSave(folder: string, count: number) {
  await saveDesktopCache()
  for (let uid = 1; uid <= count; uid += 1) {
    if (!cacheUpdateFlags(folder, String(uid), ['Seen', 'Flagged'])) continue
    const t0 = performance.now()
    const wrote = await saveDesktopCache()
    if (wrote) return { ms: performance.now() - t0, wrote, attempts: uid }
  }
  return { ms: 0, wrote: false, attempts: count }
}

/** A first sync of a folder, and a bare loop of the same requests with the same pauses. */
export async function firstSync(folder: string) {
  loadSyncSettings().enabled = true
  const t0 = performance.now()
  const count = await syncSingleFolder(folder, 'all')
  const sync = performance.now() - t0
  const open = await openFolderWithMeta(folder)
  const t1 = performance.now()
  let syncID = '0'
  let more = true
  while (more) {
    const rows = await request('mailboxSync', {
      folder: open.handle,
      syncID,
      clientID: getClientID(),
      limit: 500,
    })
    const info = rows.find((r) => r.mode === 'info')
    syncID = String(info?.syncID ?? syncID)
    more = info?.hasMore === 'yes'
    if (more) await sleep(10)
  }
  return { count, sync, bare: performance.now() - t1 }
}
