// How the cards look: the switches and the width, kept as JSON in the server preference
// `ZelvoContactsCardPrefs` and written 2 s after the last change.
import { escapeXmlText } from '@/protocol/xml'
import { prefText, updateCachedPref } from '@/services/prefs/serverPrefs'
import { request } from './server'

export interface CardPrefs {
  showEmail: boolean
  showPhone: boolean
  showOrganization: boolean
  showAllEmails: boolean
  showAllPhones: boolean
  cardWidth: number
}

export const defaultCardPrefs: Readonly<CardPrefs> = {
  showEmail: true,
  showPhone: true,
  showOrganization: false,
  showAllEmails: false,
  showAllPhones: false,
  cardWidth: 280,
}

const KEY = 'ZelvoContactsCardPrefs'
export const SAVE_DELAY_MS = 2000
const SETTLE_MS = 100

export const clampCardWidth = (w: number): number =>
  Math.min(450, Math.max(200, Math.round(w / 10) * 10))

export function readCardPrefs(): CardPrefs {
  const text = prefText(KEY)
  if (!text) return { ...defaultCardPrefs }
  try {
    const stored = JSON.parse(text) as Partial<CardPrefs>
    const prefs = { ...defaultCardPrefs, ...stored }
    return { ...prefs, cardWidth: clampCardWidth(Number(prefs.cardWidth) || 280) }
  } catch (err) {
    console.warn('[Contacts] unreadable card preferences:', err)
    return { ...defaultCardPrefs }
  }
}

let timer: ReturnType<typeof setTimeout> | null = null

/** Stores the set 2 s after the last change, once the preferences were read for 100 ms. */
export function saveCardPrefs(prefs: CardPrefs, readAt: number): void {
  if (timer) clearTimeout(timer)
  timer = setTimeout(() => {
    timer = null
    if (!readAt || Date.now() - readAt < SETTLE_MS) return
    const json = JSON.stringify(prefs)
    updateCachedPref(KEY, json)
    request('prefsStore', { body: `<${KEY}>${escapeXmlText(json)}</${KEY}>` }).catch(
      (err: unknown) => console.error('[Contacts] card preferences save failed:', err),
    )
  }, SAVE_DELAY_MS)
}
