/**
 * Secret values the page holds at the moment (the kept password, the session id, a one-time-code
 * secret), so that nothing written to the native console log carries them in clear.
 */
const values = new Set<string>()

// Shorter values would mask ordinary words and numbers of unrelated lines.
const MIN_LENGTH = 4

export function rememberSecret(value: string | null | undefined): void {
  if (value && value.length >= MIN_LENGTH) values.add(value)
}

export function forgetSecret(value: string | null | undefined): void {
  if (value) values.delete(value)
}

/** The remembered values, longest first, so that a value inside another is masked whole. */
export function secretValues(): string[] {
  return [...values].sort((a, b) => b.length - a.length)
}
