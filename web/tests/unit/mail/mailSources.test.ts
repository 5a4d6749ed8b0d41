import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { MessageSummary } from '@/bridge/imapTypes'
import { closeDesktopCache, initDesktopCache } from '@/services/mail/cache/desktopCache'
import { cacheEmails, getCachedEmails, setCacheUsername } from '@/services/mail/cache/mailCache'
import { clearFolderCache } from '@/services/mail/folderHandles'
import { LiveQueue } from '@/services/mail/live/liveQueue'
import { readFlags } from '@/services/mail/sources/mailSource'
import { sourceFor } from '@/services/mail/sources/sourceFor'
import type { MailMessage } from '@/services/mail/types'
import { fakeServer, row, type Handler } from './fakeServer'
import { files } from './nativeStub'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
vi.mock('@/bridge/native', async (original) => ({
  ...(await original<typeof import('@/bridge/native')>()),
  invoke: (await import('./nativeStub')).invoke,
  isDesktopHost: () => true,
}))
const imapCalls: [string, ...unknown[]][] = []
const imapRows: MessageSummary[] = []
vi.mock('@/bridge/imap', () => {
  const record =
    (name: string) =>
    async (...args: unknown[]) =>
      void imapCalls.push([name, ...args.slice(1)])
  return {
    getMessages: async (_a: string, _m: string, limit: number) => imapRows.slice(0, limit),
    setFlagsBatch: record('setFlagsBatch'),
    setFlags: record('setFlags'),
    deleteMessagesBatch: record('deleteMessagesBatch'),
    moveMessagesBatch: record('moveMessagesBatch'),
  }
})

const msg = (uid: string, folder: string, flags: string[] = []): MailMessage => ({
  uid,
  folder,
  from: 'Bob <bob@example.test>',
  to: 'alice@example.test',
  toList: ['alice@example.test'],
  subject: `Message ${uid}`,
  date: `2026-12-0${uid}T10:00:00Z`,
  size: 10,
  flags,
  hasAttachment: false,
  read: flags.includes('Seen'),
  flagged: false,
})
const uids = (list: MailMessage[]) => list.map((m) => m.uid)

const init: Handler = (op, id) =>
  `<folderReport id="${id}" folder="${op.attrs.folder}" mode="init" messages="3" UIDValidity="7"/>`

beforeEach(async () => {
  files.clear()
  imapCalls.length = 0
  imapRows.length = 0
  clearFolderCache()
  setCacheUsername('alice')
  expect(await initDesktopCache('alice')).toBe(true)
})
afterEach(async () => {
  await closeDesktopCache()
})

describe('the server source', () => {
  it('lists by position and forgets deleted and moved messages in the cache', async () => {
    const srv = fakeServer({
      folderOpen: init,
      folderBrowse: (_op, id) =>
        [3, 2]
          .map(
            (u, i) =>
              `<folderReport id="${id}" index="${i + 1}" UID="${u}">${row(u)}</folderReport>`,
          )
          .join(''),
      messageMove: (op, id) =>
        op.uids.map((u) => `<messageAdded id="${id}" UID="9${u}"/>`).join(''),
      messageMark: () => '',
    })
    const source = sourceFor('Projects')
    expect(uids(await source.list('Projects', 1, 2))).toEqual(['3', '2'])
    expect(srv.log.find((o) => o.name === 'folderBrowse')?.element.innerHTML).toContain(
      'from="1" till="2"',
    )
    await cacheEmails('Projects', [
      msg('1', 'Projects'),
      msg('2', 'Projects'),
      msg('3', 'Projects'),
    ])
    await source.setRead('Projects', [msg('1', 'Projects')], true)
    await source.delete('Projects', ['1'])
    await source.move('Projects', ['2'], 'Archive')
    await vi.waitFor(async () => expect(uids(await getCachedEmails('Projects'))).toEqual(['3']))
    const ops = srv.log.filter((o) => o.name === 'messageMark' || o.name === 'messageMove')
    expect(ops.map((o) => [o.name, o.attrs.flags ?? o.attrs.targetMailbox, o.uids])).toEqual([
      ['messageMark', 'Read', ['1']],
      ['messageMove', 'Trash', ['1']],
      ['messageMove', 'Archive', ['2']],
    ])
  })
})

describe('the IMAP source', () => {
  const folder = '__imap__/acc1/Lists/dev'

  it('sets whole flag sets, one command per resulting set', async () => {
    await sourceFor(folder).setRead(
      folder,
      [msg('1', folder), msg('2', folder, ['Flagged']), msg('3', folder)],
      true,
    )
    await sourceFor(folder).setFlag(folder, '4', 'Flagged', ['Seen', 'Flagged'])
    await sourceFor(folder).delete(folder, ['5'])
    await sourceFor(folder).move(folder, ['6'], 'Archive')
    expect(imapCalls).toEqual([
      ['setFlagsBatch', 'Lists/dev', ['1', '3'], ['Seen']],
      ['setFlagsBatch', 'Lists/dev', ['2'], ['Flagged', 'Seen']],
      ['setFlags', 'Lists/dev', '4', ['Seen', 'Flagged']],
      ['deleteMessagesBatch', 'Lists/dev', ['5']],
      ['moveMessagesBatch', 'Lists/dev', ['6'], 'Archive'],
    ])
    expect(sourceFor(folder).marksReadOnOpen).toBe(true)
  })
})

describe('the local source', () => {
  const inbox = '__local__/Inbox'
  const kept = '__local__/Kept'

  it('keeps every change in the cache and moves only among the local folders', async () => {
    const source = sourceFor(inbox)
    await cacheEmails(inbox, [msg('1', inbox), msg('2', inbox)])
    await source.setRead(inbox, [msg('1', inbox)], true)
    expect((await source.list(inbox, 0, 10)).find((m) => m.uid === '1')?.flags).toEqual(['Seen'])
    await source.move(inbox, ['2'], kept)
    expect(uids(await getCachedEmails(inbox))).toEqual(['1'])
    expect(uids(await getCachedEmails(kept))).toEqual(['2'])
    await expect(source.move(inbox, ['1'], 'INBOX')).rejects.toThrow(
      'Local messages move only to local folders',
    )
    expect(uids(await getCachedEmails(inbox))).toEqual(['1'])
  })
})

describe('the live queue', () => {
  function shown(list: MailMessage[]) {
    const target = {
      list,
      counters: new Map<string, { messageCount?: number; unseenCount?: number }>(),
      shownFolder: () => 'INBOX',
      shownList: () => target.list,
      setShownList: (next: MailMessage[]) => void (target.list = next),
      setCounters(folder: string, c: { messageCount?: number; unseenCount?: number }) {
        target.counters.set(folder, c)
        return true
      },
      countersChanged: () => undefined,
    }
    let run: (() => void) | null = null
    const queue = new LiveQueue(target, (r) => (run = r))
    return { target, queue, frame: () => run?.() }
  }

  it('applies a frame at once: a moved message keeps its place and body, a hidden folder only counts', async () => {
    const { target, queue, frame } = shown([
      msg('1', 'INBOX'),
      msg('2', 'INBOX'),
      msg('3', 'INBOX'),
    ])
    await cacheEmails('INBOX', target.list)
    queue.swaps.register('INBOX', '2', '90', { fromFolder: 'INBOX', body: { textBody: 'body' } })
    queue.push('INBOX', { mode: 'removed', uid: '2' })
    queue.push('INBOX', {
      mode: 'added',
      uid: '90',
      email: { ...msg('4', 'INBOX'), uid: '90' },
    })
    queue.push('INBOX', { mode: 'updated', uid: '3', flags: ['Seen'] })
    queue.push('Projects', { mode: 'added', uid: '7', email: msg('7', 'Projects') })
    queue.push('Projects', { mode: 'counter', messageCount: 12, unseenCount: 2 })
    expect(uids(target.list)).toEqual(['1', '2', '3'])
    frame()
    expect(uids(target.list)).toEqual(['1', '90', '3'])
    expect(target.list[1]?.textBody).toBe('body')
    expect(target.list[2]?.read).toBe(true)
    expect(target.counters.get('Projects')).toMatchObject({ messageCount: 12, unseenCount: 2 })
    // the changes reached the cache before the frame
    await vi.waitFor(async () => {
      expect(uids(await getCachedEmails('Projects'))).toEqual(['7'])
      expect(uids(await getCachedEmails('INBOX'))).not.toContain('2')
    })
  })

  it('keeps pruned UIDs out of cached rows until the folder reports again', () => {
    const { queue, target, frame } = shown([msg('1', 'INBOX'), msg('2', 'INBOX')])
    queue.prune('INBOX', ['2'])
    frame()
    expect(uids(target.list)).toEqual(['1'])
    const cached = [msg('1', 'INBOX'), msg('2', 'INBOX')]
    expect(uids(queue.tombstones.filter('INBOX', cached))).toEqual(['1'])
    queue.tombstones.drop('INBOX')
    expect(uids(queue.tombstones.filter('INBOX', cached))).toEqual(['1', '2'])
  })
})

it('reads the flags of a read change', () => {
  expect(readFlags(['Flagged'], true)).toEqual(['Flagged', 'Seen'])
  expect(readFlags(['Seen', 'Flagged'], true)).toEqual(['Seen', 'Flagged'])
  expect(readFlags(['Seen', 'Flagged'], false)).toEqual(['Flagged'])
})
