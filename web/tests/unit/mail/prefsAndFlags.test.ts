import { describe, expect, it } from 'vitest'
import { autoSavePeriodSeconds, getMailboxType } from '@/services/mail/mailPrefs'
import { flagFields } from '@/services/mail/upkeep/cacheDbFlags'
import { updateCachedPref } from '@/services/prefs/serverPrefs'

describe('mail preferences', () => {
  it.each([
    ['2m', 120],
    ['45s', 45],
    ['30', 30],
    ['abc', 60],
    ['', 60],
  ])('AutoSavePeriod %j is %i s', (value, seconds) => {
    expect(autoSavePeriodSeconds(value)).toBe(seconds)
  })

  it('types folders by the preference names, with their defaults', () => {
    updateCachedPref('TrashBox', 'Papierkorb')
    expect(getMailboxType('INBOX')).toBe('inbox')
    expect(getMailboxType('Papierkorb')).toBe('trash')
    expect(getMailboxType('Trash')).toBe('folder')
    expect(getMailboxType('Sent Items')).toBe('sent')
  })
})

describe('cached flag fields', () => {
  it.each([
    [['Seen', '$Label1', '-Flagged'], { read: true, flagged: false, labels: ['$Label1'] }],
    [['Flagged', 'Answered', 'Redirected'], { read: false, flagged: true, labels: [] }],
    [
      ['Draft', 'Junk', 'Deleted', '$CustomLabel12'],
      { read: false, flagged: false, labels: ['$CustomLabel12'] },
    ],
  ])('%j', (flags, expected) => {
    const fields = flagFields(flags)
    expect(fields.read).toBe(expected.read)
    expect(fields.flagged).toBe(expected.flagged)
    expect(fields.labels.map(decodeURIComponent)).toEqual(expected.labels)
    expect(fields.answered).toBe(flags.includes('Answered'))
    expect(fields.forwarded).toBe(flags.includes('Redirected'))
    expect(fields.draft && fields.junk && fields.deleted).toBe(flags.includes('Draft'))
  })
})
