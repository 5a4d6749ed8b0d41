/** A notice as the notification window keeps it. */
export interface Notice {
  id: string
  kind: string
  title: string
  body: string
  meta: string
  persistent: boolean
  autoDismissMs: number
  actions: string[]
  route: string
  joinUrl: string
  startsAt: number | null
  accent: string
  receivedAt: number
}

export const DEFAULT_AUTO_DISMISS_MS = 10000

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

function number(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

/** Reads a pushed item (its JSON object or text); null when it has no id. */
export function readNotice(payload: unknown, now: number): Notice | null {
  let raw = payload
  if (typeof raw === 'string') {
    try {
      raw = JSON.parse(raw)
    } catch {
      return null
    }
  }
  if (typeof raw !== 'object' || raw === null) return null
  const r = raw as Record<string, unknown>
  const id = text(r.id)
  if (!id) return null
  return {
    id,
    kind: text(r.kind),
    title: text(r.title),
    body: text(r.body),
    meta: text(r.meta),
    persistent: r.persistent === true,
    autoDismissMs: number(r.autoDismissMs) ?? number(r.auto_dismiss_ms) ?? DEFAULT_AUTO_DISMISS_MS,
    actions: Array.isArray(r.actions) ? r.actions.filter((a) => typeof a === 'string') : [],
    route: text(r.route),
    joinUrl: text(r.join_url) || text(r.joinUrl),
    startsAt: number(r.starts_at) ?? number(r.startsAt),
    accent: text(r.accent),
    receivedAt: number(r.receivedAt) ?? now,
  }
}
