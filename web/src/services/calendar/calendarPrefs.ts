// The calendars' colours and selection, kept in the server preference `CalendarMailboxes`.
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { escapeXml } from '@/protocol/xml'

const NODE = 'CalendarMailboxes'

export interface CalendarPref {
  path: string
  color: number
  selected: boolean
}

function find(elements: readonly ElementObject[]): ElementObject | null {
  for (const e of elements) {
    if (e._tagName === NODE) return e
    const inner = e._children ? find(e._children) : null
    if (inner) return inner
  }
  return null
}

/** The entries of the preference element. */
export function parseCalendarPrefs(node: ElementObject | null): CalendarPref[] {
  return (node?._children ?? [])
    .filter((c) => c._tagName === 'calendar' && typeof c.name === 'string')
    .map((c) => {
      const color = Number(c.color)
      return {
        path: String(c.name),
        color: Number.isInteger(color) ? color : 0,
        selected: c.selected === '1' || c.selected === 'true',
      }
    })
}

/** The `prefsStore` body of the entries. */
export function calendarPrefsXml(entries: readonly CalendarPref[]): string {
  const rows = entries.map(
    (e) =>
      `<calendar name="${escapeXml(e.path)}" color="${e.color}" selected="${e.selected ? '1' : '0'}"/>`,
  )
  return `<${NODE}>${rows.join('')}</${NODE}>`
}

/** The stored entries; a failed read is logged and counts as none. */
export async function readCalendarPrefs(): Promise<CalendarPref[]> {
  try {
    const { data } = await getVEXMOClient().request('prefsRead', { name: NODE })
    return parseCalendarPrefs(find(data))
  } catch (err) {
    console.error('[Calendar] Failed to load calendar preferences:', messageOf(err, ''))
    return []
  }
}

/** Stores the entries; a failed write is logged. */
export async function saveCalendarPrefs(entries: readonly CalendarPref[]): Promise<void> {
  try {
    await getVEXMOClient().request('prefsStore', { body: calendarPrefsXml(entries) })
  } catch (err) {
    console.error('[Calendar] Failed to save calendar preferences:', messageOf(err, ''))
  }
}
