import { describe, expect, it } from 'vitest'
import { ListedMessages, withFlags, type MessageList } from '@/services/mail/listedMessages'
import { selectedByFolder } from '@/services/mail/selection'
import { findNode, serverFolders, shiftUnseen } from '@/services/mail/folderNodes'
import type { MailFolder, MailMessage } from '@/services/mail/types'

const m = (uid: string, folder: string, extra: Partial<MailMessage> = {}): MailMessage => ({
  uid,
  folder,
  from: 'a@x',
  to: '',
  toList: [],
  subject: uid,
  date: '2026-01-01T00:00:00',
  size: 1,
  flags: [],
  hasAttachment: false,
  read: false,
  flagged: false,
  ...extra,
})
const IMAP = '__imap__/a1/INBOX'

const held = (rows: MailMessage[]): MessageList & { rows: MailMessage[] } => {
  const list = { rows, get: () => list.rows, set: (r: MailMessage[]) => void (list.rows = r) }
  return list
}

function lists(opts: { imap?: boolean; search?: boolean } = {}) {
  const shown = held([m('1', 'INBOX'), m('2', 'INBOX', { read: true }), m('3', 'INBOX')])
  const imap = held([m('1', IMAP), m('7', IMAP)])
  const search = held([m('2', 'INBOX', { read: true }), m('7', IMAP), m('9', 'Archive')])
  let total = 40
  const listed = new ListedMessages({
    shownFolder: () => 'INBOX',
    shown,
    total: () => total,
    setTotal: (t) => (total = t),
    imap: () => (opts.imap === false ? null : imap),
    search: () => (opts.search === false ? null : search),
  })
  const uids = () => ({
    shown: shown.rows.map((r) => r.uid),
    imap: imap.rows.map((r) => r.uid),
    search: search.rows.map((r) => `${r.folder}:${r.uid}`),
    total,
  })
  return { listed, shown, imap, search, uids }
}

describe('the lists an action changes at once', () => {
  it('a restore puts every list and the count back as the snapshot had them', () => {
    const { listed, uids } = lists()
    const before = uids()
    const snap = listed.snapshot()
    listed.drop(
      new Map([
        ['INBOX', ['2']],
        [IMAP, ['7']],
        ['Archive', ['9']],
      ]),
    )
    listed.change(new Map([['INBOX', ['1']]]), (x) => withFlags(x, ['Seen', 'Flagged']))
    expect(uids()).toEqual({
      shown: ['1', '3'],
      imap: ['1'],
      search: [],
      total: 39,
    })
    listed.restore(snap)
    expect(uids()).toEqual(before)
  })

  it('a restore leaves alone a list that was not lent when the snapshot was taken', () => {
    const { listed, search, uids } = lists({ search: false })
    const snap = listed.snapshot()
    search.rows = []
    listed.restore(snap)
    expect(uids().search).toEqual([])
  })

  it('a change reaches a message in every list it shows in, by folder and UID', () => {
    const { listed, shown, imap, search } = lists()
    listed.change(new Map([[IMAP, ['7']]]), (x) => withFlags(x, ['Seen', 'Flagged', 'Work']))
    const changed = [...shown.rows, ...imap.rows, ...search.rows].filter((x) => x.read)
    expect(changed.map((x) => `${x.folder}:${x.uid}`)).toEqual([
      'INBOX:2',
      `${IMAP}:7`,
      'INBOX:2',
      `${IMAP}:7`,
    ])
    expect(imap.rows[1]).toMatchObject({ flagged: true, labels: ['Work'] })
    // the same UID in another folder is another message
    expect(imap.rows[0]?.read).toBe(false)
  })

  it('a drop shrinks the count by the rows that left, never below the rows that stay', () => {
    const { listed, uids } = lists()
    listed.drop(new Map([['INBOX', ['1', '3', 'gone']]]))
    expect(uids()).toMatchObject({ shown: ['2'], total: 38 })
    listed.setShownRows([])
    listed.shrinkShown([])
    expect(uids().total).toBe(38)
    const few = lists()
    few.listed.restore({ ...few.listed.snapshot(), total: 3 })
    few.listed.drop(new Map([['INBOX', ['1']]]))
    expect(few.uids().total).toBe(2)
  })

  it('finds a message in the shown list first, then the IMAP list, then the results', () => {
    const { listed, shown, search } = lists()
    shown.rows = shown.rows.map((r) => (r.uid === '2' ? { ...r, subject: 'shown' } : r))
    search.rows = search.rows.map((r) => ({ ...r, subject: 'result' }))
    expect(
      [
        ['INBOX', '2'],
        [IMAP, '7'],
        ['Archive', '9'],
        ['Archive', '2'],
      ].map(([f, u]) => listed.find(f as string, u as string)?.subject),
    ).toEqual(['shown', '7', 'result', undefined])
  })

  it('counts read and unread messages per counted folder', () => {
    const { listed } = lists()
    const groups = new Map([
      ['INBOX', ['1', '2', '3']],
      [IMAP, ['1', '7']],
    ])
    const server = (f: string) => !f.startsWith('__imap__/')
    expect([...listed.countRead(groups, false, server)]).toEqual([['INBOX', 2]])
    expect([...listed.countRead(groups, true, () => true)]).toEqual([
      ['INBOX', 1],
      [IMAP, 0],
    ])
  })
})

describe('the selection by folder', () => {
  const results = [m('5', 'INBOX'), m('5', 'Archive'), m('6', IMAP), m('8', 'Archive')]
  it.each([
    ['no search: all under the shown folder', null, ['5', '6'], [['Projects', ['5', '6']]]],
    ['no search, nothing selected', null, [], []],
    [
      'a search: by each selected result',
      results,
      ['5', '6'],
      [
        ['INBOX', ['5']],
        ['Archive', ['5']],
        [IMAP, ['6']],
      ],
    ],
    ['a search without a selected result', results, ['1'], []],
  ])('%s', (_, search, selected, groups) => {
    expect([...selectedByFolder(new Set(selected), search, 'Projects')]).toEqual(groups)
  })
})

describe('the folder tree', () => {
  const node = (path: string, unseen: number, children: MailFolder[] = []): MailFolder => ({
    name: path,
    path,
    messages: 0,
    unseen,
    mailboxClass: '',
    type: 'folder',
    encrypted: false,
    children,
  })
  const tree = () => [
    node('INBOX', 3),
    node('Projects', 0, [node('Projects/Deep', 1)]),
    node('$shared$', 2, [node('$shared:bob@x$', 2, [node('~bob@x/INBOX', 2)])]),
  ]

  it('moves unseen counters found at any depth, never below 0', () => {
    const nodes = tree()
    const moved = shiftUnseen(
      nodes,
      new Map([
        ['Projects/Deep', -5],
        ['INBOX', 2],
        ['Gone', 4],
      ]),
    )
    expect([
      moved,
      findNode(nodes, 'Projects/Deep')?.unseen,
      findNode(nodes, 'INBOX')?.unseen,
    ]).toEqual([true, 0, 5])
    expect(
      shiftUnseen(
        nodes,
        new Map([
          ['Gone', 1],
          ['INBOX', 0],
        ]),
      ),
    ).toBe(false)
  })

  it('walks the server folders, shared ones included, without the synthetic nodes', () => {
    expect(serverFolders(tree())).toEqual(['INBOX', 'Projects', 'Projects/Deep', '~bob@x/INBOX'])
  })
})
