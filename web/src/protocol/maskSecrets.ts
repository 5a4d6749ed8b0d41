const SECRET_QUERY_KEYS = ['password', 'secret', 'code']

/**
 * Masks secrets in a text that is shown or logged: the values of the query keys password, secret
 * and code (a proxy error text quotes the whole sign-in URL), the session id in session paths, and
 * any further literal values given.
 */
export function maskSecrets(text: string, literals: readonly string[] = []): string {
  let out = text
  for (const key of SECRET_QUERY_KEYS) {
    out = out.replace(new RegExp(`([?&]${key}=)[^&#)\\s"']*`, 'gi'), '$1***')
  }
  out = out.replace(/\/Session\/[^/?#\s)"']+/g, '/Session/***')
  for (const literal of literals) {
    if (literal.length >= 4) out = out.split(literal).join('***')
  }
  return out
}
