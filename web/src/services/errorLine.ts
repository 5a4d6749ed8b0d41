// The one text a user is shown for a failure. A failure of the connection itself reaches the page in
// the transport's own words (the native proxy's "error sending request for url (…): …", the
// engine's "Failed to fetch", "proxy fetch failed", "HTTP 502"); the user is shown the page's text
// for a lost connection instead, and the line goes away once the session is active again.
import { isConnectionLoss, messageOf } from '@/bridge/failure'
import { t } from '@/texts/i18n'

// A failure that names its attachment keeps its whole text: it tells the user which tile to remove.
const NAMES_ATTACHMENT = /^Failed to attach /

/**
 * The text a view shows for ERR (a failure, or the error text a store kept): the page's own for a
 * failed connection, else the failure's text, FALLBACK when it has none.
 */
export function shownError(err: unknown, fallback?: string): string {
  const text = messageOf(err, fallback)
  return !NAMES_ATTACHMENT.test(text) && isConnectionLoss(err) ? t('errors.connectionLost') : text
}
