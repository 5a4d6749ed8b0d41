// Rebuilds a style attribute from the allowed properties: colours forced, scripts dropped.
import { isAllowedStyleProperty, NAMED_COLOURS } from './mailPolicy'

const COLOUR_NAME = new RegExp(`\\b(${Object.keys(NAMED_COLOURS).join('|')})\\b`, 'gi')
const FORCED = new Set(['color', 'background', 'background-color'])

export const hexColours = (value: string): string =>
  value.replace(COLOUR_NAME, (name) => NAMED_COLOURS[name.toLowerCase()] ?? name)

const unsafe = (value: string): boolean => /expression|javascript:/i.test(value)

/** Splits declarations at ";" outside quotes and parentheses. */
function declarations(style: string): string[] {
  const out: string[] = []
  let depth = 0
  let quote = ''
  let start = 0
  for (let i = 0; i < style.length; i++) {
    const c = style[i]
    if (quote) {
      if (c === quote) quote = ''
    } else if (c === '"' || c === "'") quote = c
    else if (c === '(') depth++
    else if (c === ')') depth = Math.max(0, depth - 1)
    else if (c === ';' && depth === 0) {
      out.push(style.slice(start, i))
      start = i + 1
    }
  }
  out.push(style.slice(start))
  return out
}

export function rebuildStyle(style: string): string {
  const kept = new Map<string, string>()
  for (const declaration of declarations(style)) {
    const colon = declaration.indexOf(':')
    if (colon < 0) continue
    const name = declaration.slice(0, colon).trim().toLowerCase()
    let value = declaration
      .slice(colon + 1)
      .replace(/!\s*important/gi, '')
      .trim()
    if (!name || !value || !isAllowedStyleProperty(name) || unsafe(value)) continue
    if (name === 'font-family' || name === 'font') value = value.replace(/"/g, "'")
    value = hexColours(value)
    kept.set(name, FORCED.has(name) ? `${value} !important` : value)
  }
  const highlight = kept.get('mso-highlight')
  if (highlight && !kept.has('background') && !kept.has('background-color'))
    kept.set('background-color', `${highlight} !important`)
  return [...kept].map(([n, v]) => `${n}: ${v}`).join('; ')
}

/** A style sheet with scripted values removed. */
export const cleanStyleSheet = (css: string): string =>
  css.replace(/expression\s*\(/gi, '(').replace(/javascript:/gi, '')
