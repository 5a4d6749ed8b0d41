const ACCENT_COLOURS = [
  '59, 130, 246',
  '16, 185, 129',
  '245, 158, 11',
  '244, 63, 94',
  '139, 92, 246',
  '6, 182, 212',
  '249, 115, 22',
  '236, 72, 153',
  '20, 184, 166',
  '99, 102, 241',
] as const

/** The account badge classes of the side bar, in the order of the accent colours. */
export const ACCOUNT_BADGE_CLASSES = [
  'bg-blue-500',
  'bg-emerald-500',
  'bg-amber-500',
  'bg-rose-500',
  'bg-violet-500',
  'bg-cyan-500',
  'bg-orange-500',
  'bg-pink-500',
  'bg-teal-500',
  'bg-indigo-500',
] as const

/** An account's colour index: h = 31·h + code as a signed 32-bit value, |h| mod 10. */
export function accentIndex(accountId: string): number {
  let h = 0
  for (let i = 0; i < accountId.length; i++) h = (Math.imul(31, h) + accountId.charCodeAt(i)) | 0
  return Math.abs(h) % ACCENT_COLOURS.length
}

/** The notice accent "r, g, b" of an IMAP account. */
export function accentColour(accountId: string): string {
  return ACCENT_COLOURS[accentIndex(accountId)]!
}

export function accountBadgeClass(accountId: string): string {
  return ACCOUNT_BADGE_CLASSES[accentIndex(accountId)]!
}
