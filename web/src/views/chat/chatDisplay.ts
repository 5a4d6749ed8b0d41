// How the chat view names and dates things.
import { localPart, type PastChat } from '@/services/chat/types'
import { t } from '@/texts/i18n'

const DAY_KEYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday']
const MONTH_KEYS = [
  'jan',
  'feb',
  'mar',
  'apr',
  'may',
  'jun',
  'jul',
  'aug',
  'sep',
  'oct',
  'nov',
  'dec',
]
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
  if (days > 1 && days < 7) return t(`days.${DAY_KEYS[date.getDay()]}`)
  return `${t(`months.${MONTH_KEYS[date.getMonth()]}`)} ${date.getDate()}`
}

/** A message's time as hours and minutes. */
export function messageTime(date: Date): string {
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`
}
