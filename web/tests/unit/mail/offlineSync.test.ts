import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeDesktopCache, initDesktopCache } from '@/services/mail/cache/desktopCache'
import { getCachedEmails, getFolderMeta, setCacheUsername } from '@/services/mail/cache/mailCache'
import { clearFolderCache } from '@/services/mail/folderHandles'
import { beginBulkOperation, endBulkOperation } from '@/services/mail/sync/bulkGate'
import {
  buildFolderCaches,
  cancelSync,
  requestCacheSync,
  syncSingleFolder,
} from '@/services/mail/sync/offlineSync'
import { useSyncProgress } from '@/services/mail/sync/progress'
import { fakeServer, type Handler, type Op } from './fakeServer'
import { files } from './nativeStub'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
vi.mock('@/bridge/native', async (original) => ({
  ...(await original<typeof import('@/bridge/native')>()),
  invoke: (await import('./nativeStub')).invoke,
  isDesktopHost: () => true,
}))

const DAY = 86400000
const compact = (ms: number) => new Date(ms).toISOString().replace(/[-:]/g, '').slice(0, 15)

const init: Handler = (op, id) =>
  `<folderReport id="${id}" folder="${op.attrs.folder}" mode="init" messages="9" UIDValidity="7"/>`

function added(id: string, uid: number, ageDays: number): string {
  return (
    `<mailboxSyncReport id="${id}" mode="added" UID="${uid}"><FLAGS></FLAGS>` +
    `<E-From>b@x</E-From><Subject>m${uid}</Subject>` +
    `<INTERNALDATE>${compact(Date.now() - ageDays * DAY)}</INTERNALDATE><SIZE>5</SIZE></mailboxSyncReport>`
  )
}
const info = (id: string, syncID: string, more: boolean) =>
  `<mailboxSyncReport id="${id}" mode="info" syncID="${syncID}" hasMore="${more ? 'yes' : 'no'}"/>`

beforeEach(async () => {
  files.clear()
  clearFolderCache()
  setCacheUsername('alice')
  await initDesktopCache('alice')
})
afterEach(async () => {
  await closeDesktopCache()
  vi.useRealTimers()
})

describe('offline folder sync', () => {
  it('stops paging at the first page that holds a message older than 90 days', async () => {
    const pages = [
      (id: string) => added(id, 10, 1) + added(id, 9, 30) + info(id, '1.2', true),
      (id: string) => added(id, 8, 60) + added(id, 7, 91) + info(id, '1.4', true),
      (id: string) => added(id, 6, 100) + info(id, '1.5', false),
    ]
    const srv = fakeServer({ folderOpen: init, mailboxSync: (_op, id) => pages.shift()!(id) })
    expect(await syncSingleFolder('INBOX', '3months')).toBe(3)
    // one folder's sync (a folder opened, a live update) is no bulk run under way
    expect(useSyncProgress().status).toBe('idle')
    expect(srv.names().filter((n) => n === 'mailboxSync')).toHaveLength(2)
    expect((await getCachedEmails('INBOX')).map((m) => m.uid).sort()).toEqual(['10', '8', '9'])
    expect(await getFolderMeta('INBOX')).toMatchObject({
      syncID: '1.4',
      uidValidity: 7,
      messageCount: 3,
    })
  })

  it('restarts from "0" once when the stored sync id is refused, and takes every flag-change spelling', async () => {
    const asked: string[] = []
    fakeServer({
      folderOpen: init,
      mailboxSync: (op: Op, id) => {
        asked.push(op.attrs.syncID!)
        if (op.attrs.syncID === 'stale') throw new Error('unknown mailbox sync ID')
        return (
          added(id, 1, 1) +
          added(id, 2, 1) +
          `<mailboxSyncReport id="${id}" mode="attrUpdated" UID="1"><FLAGS>Seen</FLAGS></mailboxSyncReport>` +
          `<mailboxSyncReport id="${id}" mode="attrsUpdated" UID="2"><FLAGS>Flagged</FLAGS></mailboxSyncReport>` +
          info(id, '2.9', false)
        )
      },
    })
    const { setFolderMeta } = await import('@/services/mail/cache/mailCache')
    await setFolderMeta('INBOX', {
      uidValidity: 7,
      messageCount: 0,
      lastSync: 1,
      syncID: 'stale',
      clientID: 'c',
    })
    const events: unknown[] = []
    window.addEventListener('zelvo:cache-delta', (e) => events.push((e as CustomEvent).detail))
    await syncSingleFolder('INBOX', 'all')
    expect(asked).toEqual(['stale', '0'])
    const byUid = Object.fromEntries((await getCachedEmails('INBOX')).map((m) => [m.uid, m.flags]))
    expect(byUid).toEqual({ '1': ['Seen'], '2': ['Flagged'] })
    expect(events).toHaveLength(1)
  })

  it('joins requests within 500 ms and holds them while a bulk operation runs', async () => {
    vi.useFakeTimers()
    const srv = fakeServer({ folderOpen: init, mailboxSync: (_op, id) => info(id, '1.1', false) })
    const syncs = () => srv.names().filter((n) => n === 'mailboxSync').length
    requestCacheSync('INBOX')
    await vi.advanceTimersByTimeAsync(400)
    requestCacheSync('INBOX')
    await vi.advanceTimersByTimeAsync(499)
    expect(syncs()).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    await vi.waitFor(() => expect(syncs()).toBe(1))
    beginBulkOperation()
    requestCacheSync('INBOX')
    requestCacheSync('__imap__/a1/INBOX')
    await vi.advanceTimersByTimeAsync(2000)
    expect(syncs()).toBe(1)
    endBulkOperation()
    await vi.advanceTimersByTimeAsync(500)
    await vi.waitFor(() => expect(syncs()).toBe(2))
  })

  it('builds chosen folders in turn, stops on cancel, and builds again after one', async () => {
    const synced: string[] = []
    let cancelNext = true
    const handlers: Record<string, Handler> = {
      folderOpen: init,
      mailboxSync: (op, id) => {
        synced.push(op.attrs.folder!)
        if (cancelNext) cancelSync()
        return added(id, synced.length, 1) + info(id, '1.1', true)
      },
    }
    const srv = fakeServer(handlers)
    expect(await buildFolderCaches(['INBOX', 'Sent'], 'all', 40)).toEqual([])
    const progress = useSyncProgress()
    expect(progress).toMatchObject({ status: 'idle', totalEmails: 40, completedFolders: 0 })
    expect(srv.names().filter((n) => n === 'folderOpen')).toHaveLength(1)

    cancelNext = false
    handlers.mailboxSync = (_op, id) => added(id, 9, 1) + info(id, '1.2', false)
    expect(await buildFolderCaches(['Sent'], 'all', 1)).toEqual([])
    expect(progress).toMatchObject({ status: 'complete', completedFolders: 1, completedEmails: 1 })
    expect((await getCachedEmails('Sent')).map((m) => m.uid)).toEqual(['9'])
  })
})
