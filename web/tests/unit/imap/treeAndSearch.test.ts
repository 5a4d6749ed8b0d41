import { describe, expect, it } from 'vitest'
import type { MailboxInfo } from '@/bridge/imap'
import { dateSearchKey, flagSearchKey, imapSearchField } from '@/services/imap/searchKeys'
import {
  ancestorPaths,
  buildTree,
  deletePlan,
  newFolderPath,
  renamedPath,
  rowIndent,
  type ImapTreeNode,
} from '@/services/imap/tree'
import { dayRange } from '@/services/search/searchDates'

const box = (path: string, name = path.split(/[/.]/).at(-1)!, type = 'folder'): MailboxInfo => ({
  path,
  name,
  mailbox_type: type,
  total: 0,
  unseen: 0,
  children: [],
  attributes: [],
})

/** The tree as "path(children…)" texts, siblings in order. */
const shape = (nodes: ImapTreeNode[]): string[] =>
  nodes.map((n) =>
    n.children.length ? `${n.mailbox.path}(${shape(n.children).join(',')})` : n.mailbox.path,
  )

describe('the folder tree of an account', () => {
  it.each([
    {
      delimiter: '/',
      paths: ['INBOX', 'INBOX/Sub', 'Archive'],
      tree: ['Archive', 'INBOX(INBOX/Sub)'],
    },
    {
      delimiter: '.',
      paths: ['INBOX', 'INBOX/Sub', 'Archive'],
      tree: ['Archive', 'INBOX', 'INBOX/Sub'],
    },
    { delimiter: '.', paths: ['A', 'A.B', 'A.B.C', 'B.X'], tree: ['A(A.B(A.B.C))', 'B.X'] },
    { delimiter: '/', paths: ['b', 'a/z', 'a', 'a/y'], tree: ['a(a/y,a/z)', 'b'] },
  ])('$paths under "$delimiter"', ({ delimiter, paths, tree }) => {
    expect(
      shape(
        buildTree(
          paths.map((p) => box(p)),
          delimiter,
        ),
      ),
    ).toEqual(tree)
  })

  it.each([
    ['A.B', 'C', '.', 'A.C'],
    ['Top', 'Renamed', '/', 'Renamed'],
    ['INBOX/Work/Old', 'New', '/', 'INBOX/Work/New'],
  ])('renaming %s to %s under "%s" gives %s', (path, name, delimiter, expected) => {
    expect(renamedPath(path, name, delimiter)).toBe(expected)
  })

  it('new folders, ancestors and indents', () => {
    expect(newFolderPath(null, 'Projects', '.')).toBe('Projects')
    expect(newFolderPath('INBOX', 'Projects', '.')).toBe('INBOX.Projects')
    expect(ancestorPaths('A/B/C', '/')).toEqual(['A', 'A/B'])
    expect([0, 1, 3].map(rowIndent)).toEqual([8, 22, 50])
  })

  it('a folder with subfolders is deleted recursively, naming their number', () => {
    const all = ['A', 'A.B', 'A.B.C', 'AB'].map((p) => box(p))
    expect(deletePlan(all, 'A', '.')).toEqual({
      recursive: true,
      body: 'This will delete the folder AND 2 subfolder(s). All messages inside will be removed.',
    })
    expect(deletePlan(all, 'AB', '.')).toEqual({
      recursive: false,
      body: 'All messages inside will be removed. This cannot be undone from zelvo-all.',
    })
  })
})

describe('IMAP search keys', () => {
  it.each([
    ['Subject', 'subject'],
    ['From', 'from'],
    ['To', 'to'],
    ['Body', 'body'],
    ['', undefined],
  ])('the field %s is asked as %s', (panel, native) => {
    expect(imapSearchField(panel)).toBe(native)
  })

  it.each([
    [true, false, 'UNSEEN'],
    [false, true, 'FLAGGED'],
    [true, true, 'UNSEEN FLAGGED'],
    [false, false, ''],
  ])('unread %s, flagged %s: "%s"', (unread, flagged, key) => {
    expect(flagSearchKey(unread, flagged)).toBe(key)
  })

  it.each([
    ['2026-01-05', '2026-01-31', 'SINCE 5-Jan-2026 BEFORE 1-Feb-2026'],
    ['2025-12-01', '2025-12-31', 'SINCE 1-Dec-2025 BEFORE 1-Jan-2026'],
    ['2024-02-10', '2024-02-28', 'SINCE 10-Feb-2024 BEFORE 29-Feb-2024'],
  ])('%s to %s: "%s"', (from, to, key) => {
    expect(dateSearchKey(dayRange(from, to)!)).toBe(key)
  })
})
