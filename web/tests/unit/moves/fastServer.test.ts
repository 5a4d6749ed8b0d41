import { beforeEach, describe, expect, it, vi } from 'vitest'
import { clearFolderCache } from '@/services/mail/folderHandles'
import type { MailMessage } from '@/services/mail/types'
import { fastServerTransfer } from '@/services/moves/fastServer'
import type { RowUpdate } from '@/services/moves/storePort'
import { fakeServer, row } from '../mail/fakeServer'

vi.mock('@/engine/loader', () => import('../mail/realEngine').then((m) => m.loaderWithRealEngine()))
const transfers: unknown[] = []
vi.mock('@/services/mail/sync/mailSyncRows', () => ({
  beginMoveTransfer: () => undefined,
  finishMoveTransfer: () => undefined,
  transferRows: async (moves: unknown[]) => {
    transfers.push(...moves)
    return 0
  },
}))
vi.mock('@/services/mail/sync/hubSync', () => ({ declareKnownToNotifyHub: async () => undefined }))
vi.mock('@/services/mail/cache/mailCache', () => ({ removeCachedEmail: async () => undefined }))

const init = (id: string, handle: string, messages = 7) =>
  `<folderReport id="${id}" folder="${handle}" mode="init" messages="${messages}" UIDValidity="7" syncID="1.3"/>`

const UIDS = ['1', '2', '3', '4', '5', '6', '7']

function fakeStore(rows: MailMessage[]) {
  const updates: { folder: string; update: RowUpdate }[] = []
  const swaps: { oldUid: string; newUid: string; body?: unknown }[] = []
  return {
    updates,
    swaps,
    port: {
      rowOf: (folder: string, uid: string) =>
        rows.find((r) => r.folder === folder && r.uid === uid),
      applyMailboxUpdate: (folder: string, update: RowUpdate) =>
        void updates.push({ folder, update }),
      registerPendingUidSwap: (
        _folder: string,
        oldUid: string,
        newUid: string,
        info: { body?: unknown },
      ) => void swaps.push({ oldUid, newUid, body: info.body }),
      findMailboxCount: (folder: string) => (folder === 'INBOX' ? 7 : 10),
    },
  }
}

const shownRow = (uid: string, body?: string): MailMessage =>
  ({
    uid,
    folder: 'INBOX',
    from: 'Bob',
    to: '',
    toList: [],
    subject: `Message ${uid}`,
    date: '',
    size: 1,
    flags: [],
    hasAttachment: false,
    read: false,
    flagged: false,
    ...(body ? { textBody: body } : {}),
  }) as MailMessage

beforeEach(() => {
  clearFolderCache()
  transfers.length = 0
})

describe('the fast server path', () => {
  it('7 messages whose Message-IDs the browse fills pair by Message-ID, not by position', async () => {
    const browsed: string[] = []
    const srv = fakeServer({
      folderOpen: (op, id) => init(id, op.attrs.folder!),
      folderBrowse: (op, id) => {
        browsed.push(op.element.outerHTML)
        return UIDS.map(
          (u, i) =>
            `<folderReport id="${id}" index="${i}" UID="${u}">${row(u)}<Message-ID>&lt;m${u}@x&gt;</Message-ID></folderReport>`,
        ).join('')
      },
      // the new UIDs come back in another order than the old ones
      messageMove: (op, id) =>
        op.uids.map((_, i) => `<messageAdded id="${id}" UID="${107 - i}"/>`).join(''),
      mapMessageIdsToUids: (_op, id) =>
        `<mappedMessages id="${id}">${UIDS.map((u) => `<message messageId="m${u}@x" UID="${100 + Number(u)}"/>`).join('')}</mappedMessages>`,
    })
    const store = fakeStore([shownRow('1', 'body one'), shownRow('2')])
    await fastServerTransfer(
      store.port,
      'INBOX',
      UIDS.map((uid) => ({ uid, folder: 'INBOX' })),
      'Archive',
      'move',
    )
    expect(browsed).toHaveLength(1)
    expect(browsed[0]).toContain('from="0"')
    expect(store.swaps.map((s) => [s.oldUid, s.newUid])).toEqual(
      UIDS.map((u) => [u, String(100 + Number(u))]),
    )
    expect(store.swaps[0]!.body).toMatchObject({ textBody: 'body one' })
    expect(store.swaps[1]!.body).toBeUndefined()
    expect(transfers).toHaveLength(7)
    const counters = store.updates.filter((u) => u.update.mode === 'counter')
    expect(counters).toEqual([
      { folder: 'INBOX', update: { mode: 'counter', messageCount: 0 } },
      { folder: 'Archive', update: { mode: 'counter', messageCount: 17 } },
    ])
    expect(srv.names()).toContain('mapMessageIdsToUids')
  })

  it('a failing bulk call puts the shown rows and the counters back and rejects', async () => {
    fakeServer({
      folderOpen: (op, id) => init(id, op.attrs.folder!),
      folderBrowse: () => '',
      messageMove: () => {
        throw new Error('mailbox is full')
      },
    })
    const store = fakeStore([shownRow('1'), shownRow('2')])
    await expect(
      fastServerTransfer(
        store.port,
        'INBOX',
        ['1', '2', '3'].map((uid) => ({ uid, folder: 'INBOX' })),
        'Archive',
        'move',
      ),
    ).rejects.toThrow('mailbox is full')
    const after = store.updates.slice(5)
    expect(after).toEqual([
      { folder: 'INBOX', update: { mode: 'added', uid: '1', email: shownRow('1') } },
      { folder: 'INBOX', update: { mode: 'added', uid: '2', email: shownRow('2') } },
      { folder: 'INBOX', update: { mode: 'counter', messageCount: 7 } },
      { folder: 'Archive', update: { mode: 'counter', messageCount: 10 } },
    ])
    expect(store.swaps).toEqual([])
  })
})
