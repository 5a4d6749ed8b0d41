// A note's date in the list: today the time, this year month and day, else the short date.
import { formatDate } from '@/texts/dateFormats'

export function noteListDate(iso: string, now: Date): string {
  const d = new Date(iso)
  if (!iso || Number.isNaN(d.getTime())) return ''
  if (d.toDateString() === now.toDateString()) return formatDate(d, 'time')
  if (d.getFullYear() === now.getFullYear()) return formatDate(d, 'monthDay')
  return formatDate(d, 'date')
}
