export const DEFAULT_LEAD_MINUTES = 15

function positiveInteger(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : null
}

/**
 * The reminder leads in minutes, largest first, from the `EventReminderMinutes` preference: a JSON
 * list whose positive integers are the leads, or a number text as one lead. Missing, empty or
 * unreadable text, or no positive lead, gives the default.
 */
export function readReminderLeads(text: unknown): number[] {
  let leads: number[] = []
  if (typeof text === 'string' && text.trim() !== '') {
    let parsed: unknown
    try {
      parsed = JSON.parse(text)
    } catch {
      parsed = Number.parseInt(/^\s*[+-]?\d+/.exec(text)?.[0] ?? '', 10)
    }
    const values = Array.isArray(parsed) ? parsed : [parsed]
    leads = values.map(positiveInteger).filter((n): n is number => n !== null)
  }
  if (leads.length === 0) return [DEFAULT_LEAD_MINUTES]
  return [...new Set(leads)].sort((a, b) => b - a)
}
