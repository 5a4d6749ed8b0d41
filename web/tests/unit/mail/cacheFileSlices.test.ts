import { describe, expect, it, vi } from 'vitest'
import { cacheFileSlices, type CacheSlice } from '@/services/mail/cache/cacheFileSlices'
import { engine } from '@/engine/loader'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))

// A cache state as the engine exports it: INBOX with `count` rows in no order of date, a second
// folder, folder metadata and settings.
function exported(count: number): string {
  const e = engine()
  e.cacheInit('alice')
  const rows = Array.from({ length: count }, (_, i) => ({
    uid: String(i + 1),
    subject: `Subject ${i + 1}`,
    from: 'Bob <bob@example.test>',
    // dates out of the uids' order, some equal
    date: Date.UTC(2026, 0, 1) + ((i * 7919) % count) * 60000,
    flags: i % 2 ? ['Seen'] : [],
  }))
  e.cacheEmails('INBOX', JSON.stringify(rows))
  e.cacheEmails(
    'Archive',
    JSON.stringify(rows.slice(0, 5).map((r) => ({ ...r, uid: `9${r.uid}` }))),
  )
  e.cacheSetFolderMeta(
    'INBOX',
    JSON.stringify({
      uidValidity: 7,
      messageCount: count,
      lastSync: 1,
      syncID: '42',
      clientID: 'c',
    }),
  )
  e.cacheSetFolderMeta(
    'Archive',
    JSON.stringify({ uidValidity: 8, messageCount: 5, lastSync: 2, syncID: '9', clientID: 'c' }),
  )
  return e.cacheExportJson()
}

// Loads the pieces as the page does: the first whole, the rest as lists.
function loadInPieces(slices: CacheSlice[]): void {
  for (const s of slices) {
    if (s.kind === 'first') expect(engine().cacheLoadFromJson(s.state)).toBe(true)
    else if (s.kind === 'rows') expect(engine().cacheEmails(s.folder, s.emails)).toBe(true)
  }
}

describe('cache file pieces', () => {
  it('give the engine the same cache as the whole file', () => {
    const whole = exported(23)
    const slices = [...cacheFileSlices(whole, 'INBOX', { first: 4, rows: 5 })]
    expect(slices.map((s) => s.kind)).toEqual(['first', 'rows', 'rows', 'rows', 'rows', 'rows'])
    engine().cacheShutdown()
    loadInPieces(slices)
    expect(engine().cacheExportJson()).toBe(whole)
  })

  it('put the first folder newest first: its newest rows in the first piece, the rest in order', () => {
    const whole = exported(12)
    const slices = [...cacheFileSlices(whole, 'INBOX', { first: 3, rows: 4 })]
    const first = JSON.parse((slices[0] as { state: string }).state)
    // every folder's metadata is in the first piece, only INBOX's rows
    expect(first.folders.INBOX.meta.syncID).toBe('42')
    expect(first.folders.Archive.meta.syncID).toBe('9')
    expect(Object.keys(first.folders.Archive.emails)).toEqual([])
    const dates = [
      ...Object.values(first.folders.INBOX.emails as Record<string, { date: number }>),
      ...slices
        .filter((s) => s.kind === 'rows' && s.folder === 'INBOX')
        .flatMap((s) => JSON.parse((s as { emails: string }).emails) as { date: number }[]),
    ].map((r) => r.date)
    expect(dates).toHaveLength(12)
    expect(dates).toEqual([...dates].sort((a, b) => b - a))
    // then the other folders
    expect(slices.at(-1)).toMatchObject({ kind: 'rows', folder: 'Archive' })
  })

  it('are one invalid piece for text that is no cache state', () => {
    for (const text of ['{not json', '[]', '{"folders":[]}', 'null']) {
      expect([...cacheFileSlices(text, 'INBOX')]).toEqual([{ kind: 'invalid' }])
    }
  })
})
