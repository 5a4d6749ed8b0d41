import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeDesktopCache, initDesktopCache } from '@/services/mail/cache/desktopCache'
import {
  cacheEmails,
  getCachedEmails,
  getFolderMeta,
  setCacheUsername,
  setFolderMeta,
} from '@/services/mail/cache/mailCache'
import { clearFolderCache } from '@/services/mail/folderHandles'
import type { MailFolder } from '@/services/mail/types'
import { useMailStore } from '@/stores/mail'
import { fakeServer, row, type Handler } from './fakeServer'
import { files } from './nativeStub'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
vi.mock('@/bridge/native', async (original) => ({
  ...(await original<typeof import('@/bridge/native')>()),
  invoke: (await import('./nativeStub')).invoke,
  isDesktopHost: () => true,
}))

const node = (path: string, children: MailFolder[] = []): MailFolder => ({
  name: path,
  path,
  messages: 0,
  unseen: 0,
  mailboxClass: '',
  type: 'folder',
  encrypted: false,
  children,
})

const init: Handler = (op, id) =>
  `<folderReport id="${id}" folder="${op.attrs.folder}" mode="init" messages="1" UIDValidity="3"/>`

beforeEach(async () => {
  files.clear()
  setActivePinia(createPinia())
  clearFolderCache()
  setCacheUsername('alice')
  await initDesktopCache('alice')
})
afterEach(async () => {
  await closeDesktopCache()
  vi.useRealTimers()
})

describe('login sync of cached folders', () => {
  it('catches up every folder but the shown one; a refused sync id retries from "0" once', async () => {
    const asked: [string, string][] = []
    fakeServer({
      folderOpen: init,
      mailboxSync: (op, id) => {
        const folder = op.attrs.folder!.replace(/-MM-1$/, '')
        asked.push([folder, op.attrs.syncID!])
        if (op.attrs.syncID === 'old') throw new Error('unknown mailbox sync ID')
        const uid = folder.length
        return (
          `<mailboxSyncReport id="${id}" mode="added" UID="${uid}">${row(uid)}</mailboxSyncReport>` +
          `<mailboxSyncReport id="${id}" mode="info" syncID="s-${folder}" hasMore="no"/>`
        )
      },
    })
    await cacheEmails('Projects/Deep', [
      {
        uid: '1',
        folder: 'Projects/Deep',
        from: 'a@x',
        to: '',
        toList: [],
        subject: 'cached',
        date: '2026-01-01T00:00:00Z',
        size: 1,
        flags: [],
        hasAttachment: false,
        read: false,
        flagged: false,
      },
    ])
    await setFolderMeta('Projects/Deep', {
      uidValidity: 3,
      messageCount: 1,
      lastSync: 1,
      syncID: 'old',
      clientID: 'c',
    })
    const store = useMailStore()
    store.mailboxes = [
      node('INBOX'),
      node('Projects', [node('Projects/Deep')]),
      { ...node('$shared$'), type: 'shared-root' },
    ]
    await store.syncAllCachedFolders()
    expect(store.syncStatus).toBe('done')
    await vi.waitFor(() => expect(asked.filter(([f]) => f === 'Projects/Deep')).toHaveLength(2))
    expect(asked.filter(([f]) => f === 'Projects/Deep')).toEqual([
      ['Projects/Deep', 'old'],
      ['Projects/Deep', '0'],
    ])
    // a stored id with no cached message of the folder means a full first sync
    expect(asked.filter(([f]) => f === 'Projects')).toEqual([['Projects', '0']])
    expect(asked.some(([f]) => f === 'INBOX' || f.startsWith('$'))).toBe(false)
    await vi.waitFor(async () =>
      expect((await getFolderMeta('Projects'))?.syncID).toBe('s-Projects'),
    )
    expect((await getCachedEmails('Projects')).map((m) => m.uid)).toEqual(['8'])
  })
  it('runs once per sign-in: a later call, as on a return to the mail view, gets the first', async () => {
    const asked: string[] = []
    fakeServer({
      folderOpen: init,
      mailboxSync: (op, id) => {
        asked.push(op.attrs.folder!.replace(/-MM-1$/, ''))
        return `<mailboxSyncReport id="${id}" mode="info" syncID="s1" hasMore="no"/>`
      },
    })
    const store = useMailStore()
    const tree = [node('INBOX'), node('Projects')]
    store.mailboxes = tree
    await store.syncAllCachedFolders()
    await store.syncAllCachedFolders()
    expect([asked, store.syncStatus]).toEqual([['Projects'], 'done'])

    store.$reset()
    store.mailboxes = tree
    await store.syncAllCachedFolders()
    expect(asked).toEqual(['Projects', 'Projects'])
  })
})
