// How the grid paints an event: its title prefix and colours.
import { parseVEXMODate } from './dates'
import { TENTATIVE_COLOR } from './colours'
import type { CalendarEvent } from './types'

export interface PaintedEvent {
  title: string
  backgroundColor: string
  borderColor: string
  textColor: string
  classNames: string[]
}

const isBirthday = (summary: string) => /birthday|geburtstag/i.test(summary)

/** An invitation of another organiser that awaits the user's answer. */
const awaitsAnswer = (event: CalendarEvent, now: Date): boolean =>
  event.busyStatus === 'TENTATIVE' &&
  !event.userIsOrganizer &&
  parseVEXMODate(event.dtStart).getTime() >= now.getTime()

/** The title prefix of a series: a cake for birthdays, else the repeat sign. */
const seriesMark = (event: CalendarEvent): string =>
  event.recurrence ? (isBirthday(event.summary ?? '') ? '🎂 ' : '↻ ') : ''

export function paintEvent(event: CalendarEvent, fallbackColor: string, now: Date): PaintedEvent {
  const summary = event.summary || 'Untitled'
  if (awaitsAnswer(event, now)) {
    return {
      title: `❓ ${summary}`,
      backgroundColor: `${TENTATIVE_COLOR}22`,
      borderColor: TENTATIVE_COLOR,
      textColor: '#92400e',
      classNames: ['fc-needs-action'],
    }
  }
  const color = event.color || fallbackColor
  return {
    title: `${seriesMark(event)}${summary}`,
    backgroundColor: `${color}20`,
    borderColor: color,
    textColor: color,
    classNames: [],
  }
}
