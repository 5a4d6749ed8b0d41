// How the chat view names and dates things.
import { localPart, type PastChat } from '@/services/chat/types'
import { t, type TextKey } from '@/texts/i18n'

/** The weekdays' names by `Date.getDay()` (0 to 6), Sunday first. */
const DAY_KEYS = [
  'days.sunday',
  'days.monday',
  'days.tuesday',
  'days.wednesday',
  'days.thursday',
  'days.friday',
  'days.saturday',
] as const satisfies readonly TextKey[]
/** The months' short names by `Date.getMonth()` (0 to 11). */
const MONTH_KEYS = [
  'months.jan',
  'months.feb',
  'months.mar',
  'months.apr',
  'months.may',
  'months.jun',
  'months.jul',
  'months.aug',
  'months.sep',
  'months.oct',
  'months.nov',
  'months.dec',
] as const satisfies readonly TextKey[]
/** What `Date.getDay()` and `Date.getMonth()` answer. */
type DayIndex = 0 | 1 | 2 | 3 | 4 | 5 | 6
type MonthIndex = DayIndex | 7 | 8 | 9 | 10 | 11

const DAY_MS = 86400000

/** A past chat's name: "Group Chat" for a chat group, else the peer's local part. */
export function pastChatName(chat: PastChat): string {
  return chat.peer.startsWith('chatgroup-') ? t('chat.groupChat') : localPart(chat.peer)
}

const startOfDay = (d: Date): number =>
  new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()

/** "Today", "Yesterday", the weekday within a week, else month and day. */
export function pastChatDate(date: Date, now: Date = new Date()): string {
  const days = Math.round((startOfDay(now) - startOfDay(date)) / DAY_MS)
  if (days === 0) return t('date.today')
  if (days === 1) return t('date.yesterday')
  if (days > 1 && days < 7) return t(DAY_KEYS[date.getDay() as DayIndex])
  return `${t(MONTH_KEYS[date.getMonth() as MonthIndex])} ${date.getDate()}`
}

/** A message's time as hours and minutes. */
export function messageTime(date: Date): string {
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`
}
