// The identities the user may send as, from the server preferences.
import { prefText } from '@/services/prefs/serverPrefs'
import type { SendAs } from './serverSend'

const listed = (key: string): Set<string> =>
  new Set(
    prefText(key)
      .split(',')
      .map((a) => a.trim().toLowerCase())
      .filter(Boolean),
  )

/** The grantors of the user, without the disabled ones; those using the own sent folder get none. */
export function sendAsIdentities(): SendAs[] {
  const raw = prefText('ZelvoSendAsGrantors').trim()
  if (!raw) return []
  let list: unknown
  try {
    list = JSON.parse(raw)
  } catch (err) {
    console.warn('[compose] send-as identities not readable:', err)
    return []
  }
  if (!Array.isArray(list)) return []
  const disabled = listed('ZelvoSendAsDisabled')
  const ownSent = listed('ZelvoSendAsUseOwnSent')
  const out: SendAs[] = []
  for (const g of list as Record<string, unknown>[]) {
    const email = typeof g?.email === 'string' ? g.email.trim() : ''
    if (!email.includes('@') || disabled.has(email.toLowerCase())) continue
    out.push({
      email,
      realName: typeof g.realName === 'string' ? g.realName : '',
      sentBox: ownSent.has(email.toLowerCase()) || typeof g.sentBox !== 'string' ? '' : g.sentBox,
    })
  }
  return out
}
