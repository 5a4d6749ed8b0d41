import { escapeXml } from '@/protocol/xml'

export const VACATION_RULE = '#Vacation'
/** The forward to the notification addresses, a rule of its own so the reply stays once per sender. */
export const VACATION_NOTIFY_RULE = '#VacationNotify'

export interface VacationOptions {
  /** "YYYY-MM-DD" */
  startDate?: string
  /** "YYYY-MM-DD" */
  endDate?: string
  notifyEnabled?: boolean
  notifyAddresses?: string
}

/** One `ruleSet` (with a body) or `ruleRemove` (without) of the vacation. */
export interface RuleWrite {
  name: string
  priority: string
  body?: string
  remove?: boolean
}

function dateDigits(date: string): [number, number, number] {
  const match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(date.trim())
  if (!match) throw new Error(`Invalid date: ${date}`)
  return [Number(match[1]), Number(match[2]), Number(match[3])]
}

const pad = (n: number, width: number): string => String(n).padStart(width, '0')

/** The calendar day before DATE as YYYYMMDD, worked out on the digits alone (no time zone). */
export function dayBefore(date: string): string {
  const [year, month, day] = dateDigits(date)
  const previous = new Date(Date.UTC(year, month - 1, day - 1))
  return (
    pad(previous.getUTCFullYear(), 4) +
    pad(previous.getUTCMonth() + 1, 2) +
    pad(previous.getUTCDate(), 2)
  )
}

/** DATE as YYYYMMDD. */
export function compactDate(date: string): string {
  const [year, month, day] = dateDigits(date)
  return pad(year, 4) + pad(month, 2) + pad(day, 2)
}

function dateConditions(options: VacationOptions): string {
  let body = ''
  if (options.startDate) {
    body += `<condition opCode="Current Date" operator="greater than">${dayBefore(options.startDate)}</condition>`
  }
  if (options.endDate) {
    body += `<condition opCode="Current Date" operator="less than">${compactDate(options.endDate)}</condition>`
  }
  return body + '<condition opCode="Human Generated" operator="---"></condition>'
}

/**
 * The rule writes of the vacation auto-reply. The reply rule always checks and remembers the
 * replied senders, so each sender is answered once; the forward to the notification addresses
 * is its own rule with the same date and human conditions, and acts on every message.
 */
export function vacationRuleWrites(
  enabled: boolean,
  message: string,
  options: VacationOptions,
): RuleWrite[] {
  const notify = Boolean(options.notifyEnabled) && Boolean(options.notifyAddresses?.trim())
  const removeNotify: RuleWrite = { name: VACATION_NOTIFY_RULE, priority: '0', remove: true }
  if (!enabled) return [{ name: VACATION_RULE, priority: '0' }, removeNotify]
  const conditions = dateConditions(options)
  const reply: RuleWrite = {
    name: VACATION_RULE,
    priority: '2',
    body:
      '<comment>Vacation auto-reply</comment>' +
      conditions +
      '<condition opCode="From" operator="not in">#RepliedAddresses</condition>' +
      `<action opCode="Reply with">${escapeXml(message)}</action>` +
      `<action opCode="Remember 'From' in">RepliedAddresses</action>`,
  }
  if (!notify) return [reply, removeNotify]
  return [
    reply,
    {
      name: VACATION_NOTIFY_RULE,
      priority: '2',
      body:
        '<comment>Vacation notification</comment>' +
        conditions +
        `<action opCode="Forward to">${escapeXml(options.notifyAddresses ?? '')}</action>`,
    },
  ]
}
