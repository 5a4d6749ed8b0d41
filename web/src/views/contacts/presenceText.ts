// The words for a contact's presence; an address without an account on the server has none.
import { NOT_ON_SERVER } from '@/services/contacts/shownPresence'
import { t, type TextKey } from '@/texts/i18n'

const PRESENCE_TEXTS: Readonly<Record<string, TextKey>> = {
  online: 'presence.online',
  mobile: 'presence.online',
  away: 'presence.away',
  xa: 'presence.away',
  busy: 'presence.busy',
  dnd: 'presence.doNotDisturb',
  'be-back': 'presence.beRightBack',
  'out-lunch': 'presence.outToLunch',
  'in-meeting': 'presence.inMeeting',
  'on-phone': 'presence.onThePhone',
  offline: 'presence.offline',
}

/** The shown text of a presence value; empty for "not-on-server", "Offline" for unknown ones. */
export function presenceText(presence: string): string {
  if (presence === NOT_ON_SERVER) return ''
  return t(PRESENCE_TEXTS[presence] ?? 'presence.offline')
}
