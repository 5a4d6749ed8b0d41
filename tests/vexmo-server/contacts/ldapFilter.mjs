// The directory's search filters: LDAP filter texts with "&", "|", "!", presence ("(mail=*)"),
// equality and substrings ("(cn=*ann*)", "(cn=ann*)"). A backslash takes the next character as
// it is ("\(") or two hex digits as one character ("\28"). Matching ignores letter case; an
// attribute with several values matches when one does.
import { VexmoError } from '../src/ops/registry.mjs'

export const BAD_FILTER = 'invalid directory filter'

function parseItem(text) {
  const eq = text.indexOf('=')
  if (eq <= 0) throw new VexmoError(BAD_FILTER)
  const attribute = text.slice(0, eq).trim().toLowerCase()
  const raw = text.slice(eq + 1)
  if (raw === '*') return { op: 'present', attribute }
  // the pieces between unescaped "*", escapes undone
  const pieces = ['']
  for (let i = 0; i < raw.length; i += 1) {
    if (raw[i] === '*') pieces.push('')
    else if (raw[i] === '\\') {
      const hex = raw.slice(i + 1, i + 3)
      if (/^[0-9A-Fa-f]{2}$/.test(hex)) {
        pieces[pieces.length - 1] += String.fromCharCode(Number.parseInt(hex, 16))
        i += 2
      } else {
        if (i + 1 >= raw.length) throw new VexmoError(BAD_FILTER)
        pieces[pieces.length - 1] += raw[i + 1]
        i += 1
      }
    } else pieces[pieces.length - 1] += raw[i]
  }
  return { op: 'match', attribute, pieces: pieces.map((p) => p.toLowerCase()) }
}

/** Parses a filter text into a tree; throws BAD_FILTER on a malformed one. */
export function parseFilter(text) {
  let at = 0
  function node() {
    if (text[at] !== '(') throw new VexmoError(BAD_FILTER)
    at += 1
    const kind = text[at]
    if (kind === '&' || kind === '|' || kind === '!') {
      at += 1
      const parts = []
      while (text[at] === '(') parts.push(node())
      if (text[at] !== ')' || parts.length === 0 || (kind === '!' && parts.length !== 1))
        throw new VexmoError(BAD_FILTER)
      at += 1
      return { op: kind, parts }
    }
    let end = at
    while (end < text.length && text[end] !== ')') end += text[end] === '\\' ? 2 : 1
    if (end >= text.length) throw new VexmoError(BAD_FILTER)
    const item = parseItem(text.slice(at, end))
    at = end + 1
    return item
  }
  const tree = node()
  if (at !== text.length) throw new VexmoError(BAD_FILTER)
  return tree
}

function matchValue(value, pieces) {
  const v = value.toLowerCase()
  if (pieces.length === 1) return v === pieces[0]
  const [head, ...rest] = pieces
  const tail = rest.pop()
  if (!v.startsWith(head) || !v.endsWith(tail) || v.length < head.length + tail.length) return false
  let from = head.length
  for (const p of rest) {
    const found = v.indexOf(p, from)
    if (found < 0 || found + p.length > v.length - tail.length) return false
    from = found + p.length
  }
  return true
}

/** Whether an entry ({attribute: text}) passes a parsed filter. */
export function passes(tree, entry) {
  const values = (name) =>
    Object.entries(entry)
      .filter(([k, v]) => k.toLowerCase() === name && v)
      .map(([, v]) => String(v))
  switch (tree.op) {
    case '&':
      return tree.parts.every((p) => passes(p, entry))
    case '|':
      return tree.parts.some((p) => passes(p, entry))
    case '!':
      return !passes(tree.parts[0], entry)
    case 'present':
      return values(tree.attribute).length > 0
    default:
      return values(tree.attribute).some((v) => matchValue(v, tree.pieces))
  }
}
