import { secretValues } from '@/bridge/secretValues'

export const MASK = '***'

/** Keys of a logged object whose values never reach the log. */
const SECRET_KEY =
  /^(pass(word)?|passwd|pw|secret|totp.*|otp|x2auth_?code|urlid|session_?id|cookie|set-cookie|authorization|(access|refresh|state)_?token|token)$/i

/** A key `code` holds a one-time code when its value is a run of digits; error codes stay. */
const ONE_TIME_CODE = /^\d{4,10}$/

/** Query parameters, header lines and path parts that carry secrets inside a text. */
const TEXT_RULES: [RegExp, string][] = [
  [
    /([?&;](?:password|pass|pw|secret|code|otp|totp|token|access_token|refresh_token|urlid|sessionid)=)[^&#\s"'<>]*/gi,
    `$1${MASK}`,
  ],
  [/(\/Session\/)[^/?#\s"'<>]+/g, `$1${MASK}`],
  [/\b((?:set-)?cookie\s*[:=]\s*)[^\r\n"]*/gi, `$1${MASK}`],
  [/\b(authorization\s*[:=]\s*)[^\r\n"]*/gi, `$1${MASK}`],
  [
    /("(?:password|secret|totpSecret|urlID|sessionId|cookie|token)"\s*:\s*")(?:[^"\\]|\\.)*"/gi,
    `$1${MASK}"`,
  ],
  [/\b((?:password|passwd|secret|totpsecret)\s*=\s*")[^"]*"/gi, `$1${MASK}"`],
]

/** Masks the secrets of one console line before it leaves the page. */
export function maskText(text: string): string {
  let out = text
  for (const [pattern, replacement] of TEXT_RULES) out = out.replace(pattern, replacement)
  for (const secret of secretValues()) out = out.split(secret).join(MASK)
  return out
}

/** JSON replacer that masks the values of secret keys. */
export function maskingReplacer(key: string, value: unknown): unknown {
  if (value === null || value === undefined || key === '') return value
  if (SECRET_KEY.test(key)) return MASK
  if (/^code$/i.test(key) && ONE_TIME_CODE.test(String(value))) return MASK
  return value
}
