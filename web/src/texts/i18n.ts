import { computed, ref, type App } from 'vue'
import { en } from './en'
import { de } from './de'

/** A language the page offers, in the order of the language choice. */
export interface Language {
  code: string
  name: string
  nativeName: string
}

export const languages: readonly Language[] = [
  { code: 'en', name: 'English', nativeName: 'English' },
  { code: 'de', name: 'German', nativeName: 'Deutsch' },
]

/** Local-storage key of the chosen language code. */
export const LOCALE_STORAGE_KEY = 'zelvo-locale'

const FALLBACK = 'en'

/** The dotted keys of a nested text table. */
type KeysOf<T, Prefix extends string = ''> = {
  [K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : KeysOf<T[K], `${Prefix}${K}.`>
}[keyof T & string]

/** A key of the English table; every other table holds the same keys or fewer. */
export type TextKey = KeysOf<typeof en>

const tables = new Map<string, Map<string, string>>()
// Bumped on every registration so that rendered texts follow a replaced table.
const tablesVersion = ref(0)
const current = ref(FALLBACK)

export function isKnownLanguage(code: string): boolean {
  return languages.some((language) => language.code === code)
}

function isGroup(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function flatten(tree: Record<string, unknown>, prefix: string, into: Map<string, string>): void {
  for (const [name, value] of Object.entries(tree)) {
    if (typeof value === 'string') into.set(prefix + name, value)
    else if (isGroup(value)) flatten(value, `${prefix}${name}.`, into)
  }
}

/** Stores a nested table flattened to dotted keys; a second registration replaces the first. */
export function registerLocale(code: string, table: Record<string, unknown>): void {
  const flat = new Map<string, string>()
  flatten(table, '', flat)
  tables.set(code, flat)
  tablesVersion.value++
}

/** Makes a registered language current; an unregistered code keeps the current one. */
export function setLocale(code: string): void {
  if (tables.has(code)) {
    current.value = code
    return
  }
  console.warn(`[i18n] Locale "${code}" not loaded, keeping "${current.value}"`)
}

/** The current language code; writing it switches the language through `setLocale`. */
export const currentLocale = computed<string>({
  get: () => current.value,
  set: (code) => setLocale(code),
})

export function persistLocale(code: string): void {
  try {
    localStorage.setItem(LOCALE_STORAGE_KEY, code)
  } catch {
    // Storage may be unavailable or full; the choice then lasts for this page only.
  }
}

/** Switches to and remembers a known language; anything else changes nothing. */
export function applyLanguage(code: string): void {
  if (!code || !isKnownLanguage(code)) return
  setLocale(code)
  persistLocale(code)
}

/** Switches and remembers the language (offered on `window` for the developer console). */
export function setLanguage(code: string): void {
  setLocale(code)
  persistLocale(code)
}

function storedLocale(): string | null {
  try {
    return localStorage.getItem(LOCALE_STORAGE_KEY)
  } catch {
    return null
  }
}

/** The start-up language: the remembered one, else the browser's, else English. */
export function startLanguage(stored: string | null, browserTag: string | undefined): string {
  if (stored && isKnownLanguage(stored)) return stored
  const primary = (browserTag ?? '').split('-')[0] ?? ''
  if (isKnownLanguage(primary)) return primary
  return FALLBACK
}

/** Chooses the start-up language; runs before any view mounts. */
export function initTexts(): void {
  setLocale(startLanguage(storedLocale(), globalThis.navigator?.language))
}

function lookup(code: string, key: string): string | undefined {
  return tables.get(code)?.get(key)
}

const PLACEHOLDER = /\^(\d+)|\{(\d+)\}|\{(\w+)\}/g

function hasMember(record: object, name: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, name)
}

// One pass over the stored text, so that a filled-in value is never read as a placeholder.
function fill(text: string, values: unknown[]): string {
  const only = values.length === 1 ? values[0] : undefined
  const named = isGroup(only) ? only : undefined
  return text.replace(PLACEHOLDER, (whole, caret?: string, braced?: string, word?: string) => {
    const digits = caret ?? braced
    if (digits !== undefined) {
      const n = Number(digits)
      if (n < values.length) return String(values[n])
      if (caret !== undefined) return whole
    }
    const name = word ?? braced
    if (named && name !== undefined && hasMember(named, name)) return String(named[name])
    return whole
  })
}

function valueList(values: Record<string, unknown> | unknown[] | undefined): unknown[] {
  if (values === undefined) return []
  return Array.isArray(values) ? values : [values]
}

/**
 * The text of a dotted key in the current language, else in English, else the key itself.
 * Values fill "^n" and "{n}" by position, and "{name}" from a single object value. Takes any
 * text as its key; the page's own code calls `t`, whose key the English table types.
 */
export function translate(key: string, values?: Record<string, unknown> | unknown[]): string {
  void tablesVersion.value
  const code = current.value
  let text = lookup(code, key)
  if (text === undefined && code !== FALLBACK) text = lookup(FALLBACK, key)
  if (text === undefined) text = key
  const list = valueList(values)
  return list.length > 0 ? fill(text, list) : text
}

/** `translate` for a key of the English table, so that a mistyped key fails the type check. */
export const t: (key: TextKey, values?: Record<string, unknown> | unknown[]) => string = translate

/** Installs `$t` in every component's templates. */
export function installTexts(app: App): void {
  app.config.globalProperties.$t = t
}

registerLocale('en', en)
registerLocale('de', de)

declare module 'vue' {
  interface ComponentCustomProperties {
    $t: typeof t
  }
}
