// The sync client id: made once per kind and kept in local storage.
import { host } from '@/bridge/host'

export function getClientID(): string {
  const kind = host().native ? 'desktop' : 'web'
  const key = `zelvo-sync-clientID-${kind}`
  let id = localStorage.getItem(key)
  if (!id) {
    id = `${kind}-${Math.random().toString(36).slice(2, 15)}${Date.now().toString(36)}`
    localStorage.setItem(key, id)
  }
  return id
}
