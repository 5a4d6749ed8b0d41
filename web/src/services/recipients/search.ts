// Searching and labelling addresses in the recipient cache.
import { entry, type RecipientCache, type RecipientEntry } from './types'

export const SUGGESTION_LIMIT = 10
export const RECENT_LIMIT = 50

/** Groups by name first, then contacts, recent and domain entries, each address once. */
export function searchCache(cache: RecipientCache, text: string): RecipientEntry[] {
  const q = text.trim().toLowerCase()
  if (!q) return []
  const has = (s: string | undefined) => (s ?? '').toLowerCase().includes(q)
  const out = cache.groups.filter((g) => has(g.name))
  const seen = new Set<string>()
  const take = (list: RecipientEntry[], match: (e: RecipientEntry) => boolean) => {
    for (const e of list) {
      const key = e.email.toLowerCase()
      if (seen.has(key) || !match(e)) continue
      seen.add(key)
      out.push(e)
    }
  }
  take(cache.contacts, (e) => has(e.name) || has(e.email))
  take(cache.recentAddresses, (e) => has(e.email))
  take(cache.domainDirectory, (e) => has(e.name) || has(e.email))
  return out.slice(0, SUGGESTION_LIMIT)
}

export function addRecent(cache: RecipientCache, address: string): void {
  const a = address.trim()
  if (!a.includes('@')) return
  if (cache.recentAddresses.some((r) => r.email.toLowerCase() === a.toLowerCase())) return
  cache.recentAddresses.unshift(entry('recent', '', a))
  if (cache.recentAddresses.length > RECENT_LIMIT) cache.recentAddresses.length = RECENT_LIMIT
}

export interface AddressSource {
  source: RecipientEntry['source'] | 'manual'
  name?: string
  icon: string
}

const bareAddress = (text: string): string => {
  const m = /<([^>]*)>/.exec(text)
  return (m ? m[1]! : text).trim().toLowerCase()
}

export function addressSource(cache: RecipientCache, text: string): AddressSource {
  const address = bareAddress(text)
  const same = (e: RecipientEntry) => e.email.toLowerCase() === address
  const contact = cache.contacts.find(same)
  if (contact) return { source: 'contact', name: contact.name, icon: contact.sourceIcon }
  const group = cache.groups.find((g) => (g.members ?? []).some((m) => bareAddress(m) === address))
  if (group) return { source: 'group', name: group.name, icon: group.sourceIcon }
  const recent = cache.recentAddresses.find(same)
  if (recent) return { source: 'recent', icon: recent.sourceIcon }
  const domain = cache.domainDirectory.find(same)
  if (domain) return { source: 'domain', name: domain.name, icon: domain.sourceIcon }
  return { source: 'manual', icon: '' }
}
