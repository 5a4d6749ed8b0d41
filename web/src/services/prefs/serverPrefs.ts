import { ownUserState } from '@/protocol/userState'
import { getVEXMOClient } from '@/protocol/client'
import { PREF_DEFAULTS } from './defaults'
import { processPrefsResponse } from '@/engine/facade'
import {
  canonicalPresence,
  type MailboxSort,
  type PrefsAnswer,
  type PrefValue,
} from './prefsAnswer'

export type Prefs = Record<string, PrefValue>

let cached: Prefs | null = null
let sortMap: Record<string, MailboxSort> = {}

/** Reads the server preferences: the defaults overlaid by the server's keys; the result is kept. */
export async function readPrefs(): Promise<Prefs> {
  const { data } = await getVEXMOClient().request('prefsRead')
  const answer = processPrefsResponse<PrefsAnswer>(data)
  const prefs: Prefs = { ...PREF_DEFAULTS, ...answer.prefs }
  const canonical = canonicalPresence(data)
  if (canonical !== undefined) prefs.CanonicalPresence = canonical
  const signatures = answer.prefs.ZelvoSignatures
  if (
    (signatures === undefined || signatures === '[]') &&
    answer.prefs.DerazSignatures !== undefined
  ) {
    prefs.ZelvoSignatures = answer.prefs.DerazSignatures
  }
  if (!answer.prefs.ZelvoContactsCardPrefs && answer.prefs.DerazContactsCardPrefs !== undefined) {
    prefs.ZelvoContactsCardPrefs = answer.prefs.DerazContactsCardPrefs
  }
  cached = prefs
  sortMap = answer.mailboxesSort
  return prefs
}

/** Runs `handler` whenever the server reports a change of the preferences; returns the stop. */
export function onPrefsModified(handler: () => void): () => void {
  return getVEXMOClient().onAsync('prefsModified', handler)
}

/** The loaded preferences, or the defaults (with a warning) before the first read. */
export function getPrefs(): Prefs {
  if (cached) return cached
  console.warn('[Prefs] getPrefs called before readPrefs; using defaults')
  return { ...PREF_DEFAULTS }
}

/** A preference as text ('' for none or a structured value). */
export function prefText(key: string): string {
  const value = getPrefs()[key]
  return typeof value === 'string' ? value : ''
}

export function updateCachedPref(key: string, value: PrefValue): void {
  if (!cached) cached = { ...PREF_DEFAULTS }
  cached[key] = value
}

/** The per-mailbox sort entries of the last read. */
export function getMailboxesSortMap(): Record<string, MailboxSort> {
  return sortMap
}

/** Forgets every folder's own sort choice, on the server too. */
export async function clearAllMailboxSorts(): Promise<void> {
  sortMap = {}
  await getVEXMOClient().request('prefsStore', { body: '<MailboxesSort/>' })
}

export function clearPrefsCache(): void {
  cached = null
  sortMap = {}
}

ownUserState('prefs', {
  drop: clearPrefsCache,
  isEmpty: () => cached === null && Object.keys(sortMap).length === 0,
})
