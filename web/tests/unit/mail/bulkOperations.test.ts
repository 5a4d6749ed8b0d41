import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clearFolderCache, openFolder } from '@/services/mail/folderHandles'
import { mapMessageIdsToUids, moveEmails } from '@/services/mail/messageOps'
import { getEmails } from '@/services/mail/reading'
import { fakeServer, row, type Op } from './fakeServer'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))

const init = (id: string, handle: string) =>
  `<folderReport id="${id}" folder="${handle}" mode="init" messages="3" UIDValidity="7" syncID="1.3"/>`

beforeEach(() => clearFolderCache())
afterEach(() => vi.useRealTimers())

describe('bulk moves', () => {
  it('sends 250 UIDs as pages of 101, 101 and 48 in ascending numeric order', async () => {
    const pages: string[][] = []
    const srv = fakeServer({
      folderOpen: (op, id) => init(id, op.attrs.folder!),
      messageMove: (op, id) => {
        pages.push(op.uids)
        // one node more than asked: the page's own length is kept
        return [...op.uids, '0']
          .map((_, i) => `<messageAdded id="${id}" UID="${1000 + i}"/>`)
          .join('')
      },
    })
    const uids = Array.from({ length: 250 }, (_, i) => String(250 - i))
    const done: [number, number][] = []
    await moveEmails(
      'INBOX',
      'Archive',
      uids,
      (old, added) => void done.push([old.length, added.length]),
    )
    expect(pages.map((p) => p.length)).toEqual([101, 101, 48])
    expect(pages.flat()).toEqual(Array.from({ length: 250 }, (_, i) => String(i + 1)))
    expect(done).toEqual([
      [101, 101],
      [101, 101],
      [48, 48],
    ])
    expect(srv.names().slice(0, 2)).toEqual(['folderOpen', 'folderOpen'])
    expect(srv.log.filter((o) => o.name === 'messageMove')[0]?.attrs).toMatchObject({
      report: 'uid',
      targetMailbox: 'Archive',
    })
  })

  it('holds other requests until the move ends; the move itself and the id mapping go out', async () => {
    let releasePage: () => void = () => undefined
    const srv = fakeServer({
      folderOpen: (op, id) => init(id, op.attrs.folder!),
      messageMove: async (op, id) => {
        if (op.uids[0] === '1') await new Promise<void>((r) => (releasePage = r))
        return `<messageAdded id="${id}" UID="9${op.uids[0]}"/>`
      },
      mapMessageIdsToUids: (_op, id) =>
        `<mappedMessages id="${id}"><message messageId="m1@x" UID="91"/></mappedMessages>`,
    })
    const move = moveEmails('INBOX', 'Archive', [
      '1',
      ...Array.from({ length: 101 }, (_, i) => String(i + 2)),
    ])
    await vi.waitFor(() => expect(srv.names()).toContain('messageMove'))
    const otherOpen = openFolder('Projects')
    const mapping = await mapMessageIdsToUids('Archive', ['m1@x'])
    expect(mapping.get('m1@x')).toBe('91')
    expect(srv.names().filter((n) => n === 'folderOpen')).toHaveLength(2)
    releasePage()
    await move
    await otherOpen
    const names = srv.names()
    expect(names.lastIndexOf('messageMove')).toBeLessThan(names.lastIndexOf('folderOpen'))
  })
})

describe('folder handles and listing', () => {
  it('closes, waits 50 ms and reopens a folder the server calls already opened', async () => {
    vi.useFakeTimers()
    let refused = false
    const srv = fakeServer({
      folderOpen: (op, id) => {
        if (!refused) {
          refused = true
          throw new Error('folder has already been opened')
        }
        return init(id, op.attrs.folder!)
      },
      folderClose: () => '',
    })
    const opened = openFolder('INBOX')
    await vi.advanceTimersByTimeAsync(49)
    expect(srv.names()).toEqual(['folderOpen', 'folderClose'])
    await vi.advanceTimersByTimeAsync(1)
    expect(await opened).toBe('INBOX-MM-1')
    expect(srv.names()).toEqual(['folderOpen', 'folderClose', 'folderOpen'])
  })

  it('lists positions with the engine reading each row; empty rows are dropped', async () => {
    const seen: Op[] = []
    fakeServer({
      folderOpen: (op, id) => init(id, op.attrs.folder!),
      folderBrowse: (op, id) => {
        seen.push(op)
        return (
          `<folderReport id="${id}" index="0" UID="12">${row(12, 'Hi', 'Seen,-Flagged,$Label1')}</folderReport>` +
          `<folderReport id="${id}" index="1" UID="13"><SIZE>0</SIZE></folderReport>`
        )
      },
    })
    const list = await getEmails('INBOX', { from: 50, till: 99 })
    expect(seen[0]?.element.innerHTML).toContain('from="50"')
    expect(list).toHaveLength(1)
    expect(list[0]).toMatchObject({
      uid: '12',
      subject: 'Hi',
      read: true,
      flagged: false,
      labels: ['$Label1'],
    })
  })
})
