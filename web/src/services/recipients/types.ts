// Known recipients: contacts, groups, recently used addresses and the domain directory.

export type RecipientSource = 'contact' | 'group' | 'recent' | 'domain'

export interface RecipientEntry {
  name: string
  email: string
  source: RecipientSource
  sourceIcon: string
  uid?: string
  isGroup?: boolean
  members?: string[]
  memberCount?: number
}

export interface RecipientCache {
  contacts: RecipientEntry[]
  groups: RecipientEntry[]
  recentAddresses: RecipientEntry[]
  domainDirectory: RecipientEntry[]
  loaded: boolean
  loading: boolean
}

export const SOURCE_ICONS: Record<RecipientSource, string> = {
  contact: '👤',
  group: '👥',
  recent: '🕐',
  domain: '🏢',
}

export const entry = (
  source: RecipientSource,
  name: string,
  email: string,
  extra: Partial<RecipientEntry> = {},
): RecipientEntry => ({ name, email, source, sourceIcon: SOURCE_ICONS[source], ...extra })
