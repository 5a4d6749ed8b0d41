// The error lines the views show. A failure of the connection itself reaches the page as the
// transport's own text (the native proxy's "error sending request for url (…): …", the engine's
// "Failed to fetch", "proxy fetch failed", "HTTP 502"); the user is shown the page's text for a
// lost connection instead, and the line goes away once the session is active again.
import { t } from './i18n'

const CONNECTION_FAILURE =
  /error sending request|error following redirect|request or response body error|failed to connect|could not connect|couldn't connect|connection (?:refused|reset|timed out)|timed out|failed to fetch|networkerror|network error|\bload failed|proxy fetch failed|tls\/network error|not connected|^http (?:502|503|504)\b/i

/** True when the text tells of a failed connection, not of an answer of the server. */
export function isConnectionFailure(text: string | null | undefined): boolean {
  return !!text && CONNECTION_FAILURE.test(text)
}

// A failure that names its attachment keeps its whole text: it tells the user which tile to remove.
const NAMES_ATTACHMENT = /^Failed to attach /

/** The text a view shows for an error text: the page's own for a failed connection. */
export function shownError(text: string): string {
  return !NAMES_ATTACHMENT.test(text) && isConnectionFailure(text)
    ? t('errors.connectionLost')
    : text
}
