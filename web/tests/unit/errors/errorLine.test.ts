// The one text a user is shown for a failure: a failed connection in the page's words, other
// failures as given.
import { afterEach, describe, expect, it } from 'vitest'
import { Failure, isConnectionLoss } from '@/bridge/failure'
import { shownError } from '@/services/errorLine'
import { setLocale } from '@/texts/i18n'

afterEach(() => setLocale('en'))

describe('error lines', () => {
  it.each([
    'error sending request for url (https://mail.example.test:443): Failed to connect to mail.example.test port 443: Connection refused',
    'Failed to fetch',
    'TypeError: NetworkError when attempting to fetch resource.',
    'proxy fetch failed',
    'HTTP 502',
    'Not connected',
  ])('%s reads as a lost connection', (text) => {
    expect(isConnectionLoss(text)).toBe(true)
    expect(shownError(text)).toBe('Connection to server lost')
    expect(shownError(new Error(text))).toBe('Connection to server lost')
    setLocale('de')
    expect(shownError(text)).toBe('Sie wurden vom Server getrennt')
  })

  it.each([
    'Failed to load emails',
    'Folder not found',
    'HTTP 500',
    'Upload failed: 413 Too Large',
    'Session expired',
  ])('%s is shown as it is', (text) => {
    expect(isConnectionLoss(text)).toBe(false)
    expect(shownError(text)).toBe(text)
    expect(shownError(new Error(text))).toBe(text)
  })

  it('a failure that names its attachment keeps its text, whatever the reason', () => {
    expect(shownError('Failed to attach report.pdf: Load failed')).toBe(
      'Failed to attach report.pdf: Load failed',
    )
  })

  it('reads the kind a failure came with, not its text', () => {
    expect(shownError(new Failure('connection', 'HTTP 503'))).toBe('Connection to server lost')
    expect(shownError(new Failure('timedOut', 'noop wall-clock timeout'))).toBe(
      'Connection to server lost',
    )
    expect(shownError(new Failure('other', 'Failed to fetch the index'))).toBe(
      'Failed to fetch the index',
    )
  })

  it('gives the fallback for a failure without text', () => {
    expect(shownError(new Error(''), 'Failed to load email')).toBe('Failed to load email')
    expect(shownError(undefined, 'Failed to load email')).toBe('Failed to load email')
    expect(shownError({ message: 'Quota exceeded' })).toBe('Quota exceeded')
  })
})
