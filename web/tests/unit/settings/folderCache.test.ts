import { describe, expect, it } from 'vitest'
import { getDefaultSyncSettings } from '@/services/mail/sync/settings'
import type { MailFolder } from '@/services/mail/types'
import {
  cacheTabFolders,
  lastSyncText,
  remainingText,
  withLiveEnrichment,
} from '@/services/settings/folderCache'

const NOW = Date.UTC(2026, 4, 20, 12, 0, 0)
const MIN = 60_000

describe('the cache tab texts', () => {
  it.each([
    [0, 'Never'],
    [NOW - 59_000, 'Just now'],
    [NOW - 5 * MIN, '5m ago'],
    [NOW - 3 * 60 * MIN - 1, '3h ago'],
    [NOW - 6 * 24 * 60 * MIN, '6d ago'],
  ])('last sync %d reads %s', (lastSync, text) => {
    expect(lastSyncText(lastSync, NOW)).toBe(text)
  })

  it('shows a sync older than a week as its date', () => {
    const then = NOW - 8 * 24 * 60 * MIN
    expect(lastSyncText(then, NOW)).toBe(new Date(then).toLocaleDateString())
  })

  it.each([
    [45_000, '~45s remaining'],
    [59_400, '~59s remaining'],
    [150_000, '~3m remaining'],
  ])('%d ms left reads %s', (ms, text) => {
    expect(remainingText(ms)).toBe(text)
  })
})

describe('the cache tab folders', () => {
  const node = (path: string, children: MailFolder[] = []): MailFolder => ({
    name: path,
    path,
    messages: 0,
    unseen: 0,
    mailboxClass: 'IPF.Note',
    type: 'normal' as MailFolder['type'],
    encrypted: false,
    children,
  })

  it('lists the server folders only', () => {
    const tree = [
      node('INBOX', [node('INBOX/Sub')]),
      node('__imap__/a1/INBOX'),
      node('__local__/Archive'),
      node('$shared$', [node('~bob/INBOX')]),
    ]
    expect(cacheTabFolders(tree)).toEqual(['INBOX', 'INBOX/Sub', '~bob/INBOX'])
  })

  it('adds a live-enrichment entry with the default timeframe, or flips the existing one', () => {
    const base = { ...getDefaultSyncSettings(), defaultTimeframe: '1month' }
    const added = withLiveEnrichment(base, 'INBOX', true)
    expect(added.folders).toEqual([
      { folder: 'INBOX', enabled: true, timeframe: '1month', liveEnrichment: true },
    ])
    const flipped = withLiveEnrichment(added, 'INBOX', false)
    expect(flipped.folders).toEqual([
      { folder: 'INBOX', enabled: true, timeframe: '1month', liveEnrichment: false },
    ])
    expect(base.folders).toEqual([])
  })
})
