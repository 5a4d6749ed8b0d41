import { getVEXMOClient } from '@/protocol/client'
import { escapeXml, escapeXmlText } from '@/protocol/xml'
import { updateCachedPref } from '@/services/prefs/serverPrefs'

export interface PresenceOptions {
  statusText?: string
  priority?: number
}

/** Sets the account's presence on the server and keeps the choice in the server preferences. */
export async function presenceSet(presence: string, options: PresenceOptions = {}): Promise<void> {
  const client = getVEXMOClient()
  const status = options.statusText
  const body =
    `<presence>${escapeXml(presence)}</presence>` +
    (status ? `<status>${escapeXml(status)}</status>` : '<status/>')
  await client.request('presenceSet', { priority: options.priority, body })
  try {
    const dictionary =
      `<subKey key="presence">${escapeXmlText(presence)}</subKey>` +
      `<subKey key="status">${escapeXmlText(status ?? '')}</subKey>` +
      '<subKey key="statusHistory"/>'
    await client.request('prefsStore', {
      body: `<ZelvoPresence>${escapeXmlText(presence)}</ZelvoPresence><presence>${dictionary}</presence>`,
    })
    updateCachedPref('ZelvoPresence', presence)
    updateCachedPref('CanonicalPresence', presence)
  } catch (err) {
    console.warn('[IM] presence pref persist failed:', err)
  }
}
