// The error lines of the views: a failed connection in the page's words, other errors as given.
import { afterEach, describe, expect, it } from 'vitest'
import { setLocale } from '@/texts/i18n'
import { isConnectionFailure, shownError } from '@/texts/errorLine'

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
    expect(isConnectionFailure(text)).toBe(true)
    expect(shownError(text)).toBe('Connection to server lost')
    setLocale('de')
    expect(shownError(text)).toBe('Sie wurden vom Server getrennt')
  })

  it.each([
    'Failed to load emails',
    'Folder not found',
    'HTTP 500',
    'Upload failed: 413 Too Large',
  ])('%s is shown as it is', (text) => {
    expect(isConnectionFailure(text)).toBe(false)
    expect(shownError(text)).toBe(text)
  })

  it('a failure that names its attachment keeps its text, whatever the reason', () => {
    expect(shownError('Failed to attach report.pdf: Load failed')).toBe(
      'Failed to attach report.pdf: Load failed',
    )
  })
})
