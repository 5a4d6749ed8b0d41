// The search results as the mail store sees them: message summaries it can change in place.
import { describe, expect, it } from 'vitest'

import type { SearchSource } from '@/stores/mail'
import { mailSearchSource } from '@/services/search/mailSearchSource'
import { setLocalIndexResults } from '@/services/search/serverSearch'
import { searchState } from '@/services/search/searchState'

const result = (uid: string) => ({
  uid,
  mailbox: 'Projects/2026',
  from: 'Bob <bob@example.test>',
  to: 'alice@example.test',
  cc: '',
  subject: `S${uid}`,
  date: new Date('2026-01-18T20:15:47Z'),
  size: 10,
  flags: ['$Label1'],
  read: false,
  flagged: false,
  hasAttachment: false,
  labels: ['$Label1'],
})

describe('mail search source', () => {
  it('lends the results as summaries and takes the store changes back', () => {
    const source: SearchSource = mailSearchSource
    setLocalIndexResults([result('1'), result('2')])
    expect(source.active.value).toBe(true)
    expect(source.results.value[0]).toMatchObject({
      uid: '1',
      folder: 'Projects/2026',
      date: '2026-01-18T20:15:47.000Z',
      toList: ['alice@example.test'],
    })
    source.results.value = source.results.value
      .filter((m) => m.uid !== '2')
      .map((m) => ({ ...m, flags: [...m.flags, 'Seen'], read: true }))
    expect(searchState.results).toEqual([
      { ...result('1'), flags: ['$Label1', 'Seen'], read: true },
    ])
    source.storeContent('Projects/2026', '1', { textBody: 'hello' })
    expect(source.contentOf('Projects/2026', '1')).toEqual({ textBody: 'hello' })
  })
})
