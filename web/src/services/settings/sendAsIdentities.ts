// The identities others let the user send as: which are switched on, and whether their copies go
// to the grantor's Sent box or the user's own. Both choices are comma-separated address lists in
// the server preferences, stored at once.
import { escapeXmlText } from '@/protocol/xml'
import { prefText, updateCachedPref } from '@/services/prefs/serverPrefs'
import { runHelper } from './accessRightsHelper'
import { storePrefs } from './requests'

export interface Grantor {
  email: string
  realName: string
  sentBox: string
}

export const DISABLED_PREF = 'ZelvoSendAsDisabled'
export const OWN_SENT_PREF = 'ZelvoSendAsUseOwnSent'

/** The grantors of the preference `ZelvoSendAsGrantors`; unreadable entries are left out. */
export function readGrantors(text: string): Grantor[] {
  let list: unknown
  try {
    list = JSON.parse(text.trim() || '[]')
  } catch (err) {
    console.warn('[AccessRights] send-as grantors not readable:', err)
    return []
  }
  if (!Array.isArray(list)) return []
  return list
    .filter((g): g is Record<string, unknown> => g !== null && typeof g === 'object')
    .map((g) => ({
      email: typeof g.email === 'string' ? g.email.trim() : '',
      realName: typeof g.realName === 'string' ? g.realName : '',
      sentBox: typeof g.sentBox === 'string' ? g.sentBox : '',
    }))
    .filter((g) => g.email !== '')
}

const entries = (text: string): string[] =>
  text
    .split(',')
    .map((a) => a.trim())
    .filter(Boolean)

/** Whether an address is in a comma-separated list (without regard to case). */
export const isListed = (text: string, email: string): boolean =>
  entries(text).some((a) => a.toLowerCase() === email.toLowerCase())

/** The list with the address added or taken out; the other entries keep their order. */
export function withListed(text: string, email: string, listed: boolean): string {
  const others = entries(text).filter((a) => a.toLowerCase() !== email.toLowerCase())
  return (listed ? [...others, email] : others).join(',')
}

export const grantors = (): Grantor[] => readGrantors(prefText('ZelvoSendAsGrantors'))

/** Stores one of the two lists and mirrors it into the shared preference map. */
export async function storeList(key: string, value: string): Promise<void> {
  await storePrefs(`<${key}>${escapeXmlText(value)}</${key}>`)
  updateCachedPref(key, value)
}

/** Whether the user may still write to the grantor's Sent box. */
export async function sentBoxWritable(grantor: Grantor): Promise<boolean> {
  const answer = await runHelper<{ hasAccess?: unknown }>('checkSentBoxAccess', {
    grantor: grantor.email,
    sentBox: grantor.sentBox,
  })
  return answer?.hasAccess === true
}

export const noSentBoxAccess = (g: Grantor): string =>
  `No write access to ${g.email}'s ${g.sentBox}. The grantor must re-enable Send As in their settings.`

/**
 * Moves the copies of every identity whose Sent box the user can no longer write to the user's
 * own Sent box, and stores the list when it changed. A failed check counts as no access.
 */
export async function settleSentBoxes(list: readonly Grantor[]): Promise<void> {
  const before = prefText(OWN_SENT_PREF)
  let next = before
  for (const g of list) {
    if (!g.sentBox || isListed(next, g.email)) continue
    const writable = await sentBoxWritable(g).catch((err: unknown) => {
      console.warn('[AccessRights] checkSentBoxAccess failed:', g.email, err)
      return false
    })
    if (!writable) next = withListed(next, g.email, true)
  }
  if (next !== before) await storeList(OWN_SENT_PREF, next)
}
