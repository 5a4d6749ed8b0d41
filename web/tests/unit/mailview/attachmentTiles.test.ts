import { describe, expect, it } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import type { Attachment } from '@/engine/facade'
import type { SearchResult } from '@/services/search/searchResult'
import {
  matchingAttachments,
  TILE_LOADS,
  TILE_PAGE,
  tileKind,
  useAttachmentTiles,
} from '@/views/mail/attachmentTiles'

const file = (filename: string, extra: Partial<Attachment> = {}): Attachment => ({
  partId: filename,
  filename,
  type: 'application/octet-stream',
  size: 10,
  disposition: 'attachment',
  ...extra,
})

describe('matchingAttachments', () => {
  const parts = [
    file('Report.PDF'),
    file('sheet.xlsx'),
    file('logo.png', { disposition: 'inline', contentID: '<logo>' }),
    file('photo.png', { disposition: 'inline' }),
    file('README'),
  ]
  it.each([
    [
      'no filter: every file, not the images placed in the body',
      [],
      {},
      ['Report.PDF', 'sheet.xlsx', 'photo.png', 'README'],
    ],
    ['extensions without regard to case', ['pdf', 'png'], {}, ['Report.PDF', 'photo.png']],
    ['content matches of this message only', [], { 'INBOX:7': ['report.pdf'] }, ['Report.PDF']],
    [
      'content matches of another message leave this one whole',
      [],
      { 'INBOX:8': ['x.txt'] },
      ['Report.PDF', 'sheet.xlsx', 'photo.png', 'README'],
    ],
    ['both together', ['xlsx'], { 'INBOX:7': ['Report.pdf'] }, []],
  ] as [string, string[], Record<string, string[]>, string[]][])(
    '%s',
    (_, exts, matches, names) => {
      expect(matchingAttachments(parts, 'INBOX:7', exts, matches).map((a) => a.filename)).toEqual(
        names,
      )
    },
  )
})

describe('tileKind', () => {
  it.each([
    ['a.PDF', 'application/octet-stream', 'pdf'],
    ['a.docx', '', 'document'],
    ['a.csv', 'text/csv', 'spreadsheet'],
    ['a.tar.gz', '', 'archive'],
    ['Original plan', 'message/rfc822', 'message'],
    ['scan', 'image/jpeg', 'image'],
    ['notes', 'text/plain', 'text'],
    ['.hidden', 'application/x-thing', 'other'],
  ])('%s (%s) is %s', (filename, type, kind) => {
    expect(tileKind({ filename, type })).toBe(kind)
  })
})

const result = (uid: number, mailbox = 'INBOX'): SearchResult => ({
  uid: String(uid),
  mailbox,
  from: '',
  to: '',
  cc: '',
  subject: `m${uid}`,
  date: null,
  size: 0,
  flags: [],
  read: true,
  flagged: false,
  hasAttachment: true,
  labels: [],
})

/** A reader whose answers the test releases one by one. */
function heldReader() {
  const pending: { key: string; release: (list: Attachment[] | null) => void }[] = []
  const reads: string[] = []
  const read = (mailbox: string, uid: string) =>
    new Promise<Attachment[] | null>((resolve) => {
      reads.push(`${mailbox}:${uid}`)
      pending.push({ key: `${mailbox}:${uid}`, release: resolve })
    })
  const releaseAll = async () => {
    while (pending.length > 0) {
      const next = pending.shift()!
      next.release([file(`${next.key.replace(':', '-')}.pdf`)])
      await flush()
    }
  }
  return { read, reads, pending, releaseAll }
}

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await nextTick()
}

function setup(list: SearchResult[]) {
  const results = ref<SearchResult[]>(list)
  const filter = ref({ extensions: [] as string[], contentMatches: {} as Record<string, string[]> })
  const reader = heldReader()
  const scope = effectScope()
  const tiles = scope.run(() => useAttachmentTiles(results, filter, reader.read))!
  return { results, filter, reader, tiles, scope }
}

describe('useAttachmentTiles', () => {
  it('reads a page of messages a few at a time, in list order, and more when asked', async () => {
    const many = Array.from({ length: TILE_PAGE + 5 }, (_, i) => result(i + 1))
    const { reader, tiles } = setup(many)
    await flush()
    expect(reader.reads).toEqual(['INBOX:1', 'INBOX:2', 'INBOX:3'].slice(0, TILE_LOADS))
    expect(tiles.loading.value).toBe(true)
    await reader.releaseAll()
    expect(reader.reads).toHaveLength(TILE_PAGE)
    expect(tiles.tiles.value.map((t) => t.result.uid)).toEqual(
      many.slice(0, TILE_PAGE).map((r) => r.uid),
    )
    expect(tiles.loading.value).toBe(false)
    expect(tiles.more.value).toBe(true)
    tiles.loadMore()
    await reader.releaseAll()
    expect(reader.reads).toHaveLength(TILE_PAGE + 5)
    expect(tiles.more.value).toBe(false)
  })

  it('drops the tiles of removed messages and starts over for a new search', async () => {
    const { results, reader, tiles } = setup([result(1), result(2)])
    await flush()
    await reader.releaseAll()
    results.value = [result(2)]
    await flush()
    expect(tiles.tiles.value.map((t) => t.result.uid)).toEqual(['2'])
    expect(reader.reads).toEqual(['INBOX:1', 'INBOX:2'])

    results.value = [result(5, 'Sent'), result(6, 'Sent')]
    await flush()
    results.value = [result(9)]
    await flush()
    results.value = [result(5, 'Sent')]
    await flush()
    // reads: Sent:5 and Sent:6 of the second search, INBOX:9 of the third, Sent:5 again
    const [old5, , , new5] = reader.pending.splice(0)
    new5!.release([file('new.pdf')])
    await flush()
    // an answer of a search before must not land among the new tiles
    old5!.release([file('late.pdf')])
    await flush()
    expect(tiles.tiles.value.map((t) => t.attachment.filename)).toEqual(['new.pdf'])
  })

  it('reads messages that stream in while a search runs, and follows the filter', async () => {
    const { results, filter, reader, tiles } = setup([result(1)])
    await flush()
    results.value = [...results.value, result(2)]
    await flush()
    await reader.releaseAll()
    expect(tiles.tiles.value).toHaveLength(2)
    filter.value = { extensions: ['docx'], contentMatches: {} }
    await flush()
    expect(tiles.tiles.value).toEqual([])
  })

  it('shows no tiles for a message that could not be read, and goes on', async () => {
    const results = ref([result(1), result(2)])
    const filter = ref({ extensions: [] as string[], contentMatches: {} })
    const scope = effectScope()
    const tiles = scope.run(() =>
      useAttachmentTiles(results, filter, (_m, uid) =>
        uid === '1' ? Promise.reject(new Error('gone')) : Promise.resolve([file('b.pdf')]),
      ),
    )!
    await flush()
    expect(tiles.tiles.value.map((t) => t.attachment.filename)).toEqual(['b.pdf'])
    expect(tiles.loading.value).toBe(false)
  })
})
