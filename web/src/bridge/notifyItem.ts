/** A notice of the notification window, as `notify_center_push` carries it. */
export interface NotifyItem {
  id: string
  kind: 'system' | 'mail' | 'chat' | 'calendar'
  title: string
  body: string
  meta: string
  persistent: boolean
  auto_dismiss_ms?: number
  actions: string[]
  route?: string
  accent?: string
  avatar_id?: string
  join_url?: string
  starts_at?: number
}
