import type { AccountConfig } from '@/bridge/imap'

/** The first letter or digit of the trimmed name, else of the address, else the first
 * character, else "?", upper-cased. */
export function badgeInitial(a: Pick<AccountConfig, 'name' | 'email'>): string {
  const name = (a.name ?? '').trim()
  const email = (a.email ?? '').trim()
  const first = (text: string) => /[\p{L}\p{N}]/u.exec(text)?.[0]
  const pick = first(name) ?? first(email) ?? (name || email).charAt(0)
  return (pick || '?').toUpperCase()
}
