// Folders of the native side never go to the groupware server: its CalDAV calendars and CardDAV
// address books, the IMAP accounts and the local folders are pseudo-folders of the page. Any
// request attribute whose value names one (a `mailbox`, `folder`, `targetMailbox`, `calendar` …) is
// refused before it is sent.
import { Failure } from '@/bridge/failure'
import type { RequestAttributes } from './xml'

export const NATIVE_PREFIXES = ['__caldav__/', '__carddav__/', '__imap__/', '__local__/'] as const

/** The first attribute value that names a native folder; null when there is none. */
export function nativePathIn(attributes: RequestAttributes): string | null {
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'body' || name === 'requestBody' || typeof value !== 'string') continue
    if (NATIVE_PREFIXES.some((prefix) => value.startsWith(prefix))) return value
  }
  return null
}

/** Refuses a request that names a native folder. */
export function guardNativePaths(operation: string, attributes: RequestAttributes): void {
  const path = nativePathIn(attributes)
  if (path === null) return
  console.warn('[VEXMO guard] Blocked', operation, path)
  throw new Failure('refused', `External-account path blocked from VEXMO (${path})`)
}
