// The stored start of a series: the DTSTART of the VEVENT without RECURRENCE-ID in the calendar
// object's text, as written there (its zone is the one the occurrences name).
const unfolded = (text: string) => text.replace(/\r?\n[ \t]/g, '')

/** The value of a content line: what follows the first ":" outside quoted parameter values. */
function lineValue(line: string): string {
  let quoted = false
  for (let i = 0; i < line.length; i += 1) {
    if (line[i] === '"') quoted = !quoted
    else if (line[i] === ':' && !quoted) return line.slice(i + 1).trim()
  }
  return ''
}

const nameOf = (line: string) => (line.split(/[;:]/, 1)[0] ?? '').toUpperCase()

/** The series' DTSTART value; null when the text has no VEVENT without RECURRENCE-ID. */
export function seriesStart(icalText: string): string | null {
  let depth = 0
  let start: string | null = null
  let isOverride = false
  for (const line of unfolded(icalText).split(/\r?\n/)) {
    const name = nameOf(line)
    if (name === 'BEGIN') {
      if (lineValue(line).toUpperCase() === 'VEVENT' && depth === 0) {
        depth = 1
        start = null
        isOverride = false
      } else if (depth > 0) depth += 1
    } else if (name === 'END' && depth > 0) {
      depth -= 1
      if (depth === 0 && !isOverride && start !== null) return start
    } else if (depth === 1 && name === 'DTSTART') start = lineValue(line)
    else if (depth === 1 && name === 'RECURRENCE-ID') isOverride = true
  }
  return null
}
