import { reactive } from 'vue'
import { host } from '@/bridge/host'
import { prefsRead, prefsStore } from '@/protocol/prefsWire'

export type ThemeChoice = 'light' | 'dark' | 'system'

/** The user's layout preferences, kept on the server as one JSON preference node. */
export interface UiPreferences {
  sidebarCollapsed: boolean
  sidebarWidth: number
  emailListWidth: number
  readingPaneWidth: number
  searchReadingPaneWidth: number
  emailListLayout: string
  theme: ThemeChoice
  density: string
  previewOnSelect: boolean
  markReadDelay: number
}

export const UI_PREFERENCE_DEFAULTS: Readonly<UiPreferences> = Object.freeze({
  sidebarCollapsed: false,
  sidebarWidth: 192,
  emailListWidth: 350,
  readingPaneWidth: 550,
  searchReadingPaneWidth: 550,
  emailListLayout: 'comfortable',
  theme: 'system',
  density: 'comfortable',
  previewOnSelect: true,
  markReadDelay: 1000,
})

/** Changes within this time are written together. */
export const SAVE_DEBOUNCE_MS = 1000

/** The record every view reads; `loaded` and `saving` describe its exchange with the server. */
export const prefs = reactive<UiPreferences>({ ...UI_PREFERENCE_DEFAULTS })
export const prefsState = reactive({ loaded: false, saving: false })

let saveTimer: ReturnType<typeof setTimeout> | null = null
// A change asked to be written while a write ran: write again when that one ends.
let saveAgain = false

/** The preference node: the desktop client keeps its own, apart from the web client's. */
export function preferenceNode(): string {
  return host().desktop ? 'ZelvoDesktop' : 'Zelvo'
}

function record(): UiPreferences & Record<string, unknown> {
  return { ...prefs }
}

/** Reads the user's record from the server over the defaults. Never throws. */
export async function loadPreferences(): Promise<UiPreferences> {
  const stored: Record<string, unknown> = {}
  try {
    Object.assign(stored, (await prefsRead(preferenceNode())) ?? {})
  } catch (err) {
    if (err instanceof SyntaxError) console.error('[Prefs] Failed to parse:', err)
    else console.error('[Prefs] Failed to load:', err)
  }
  Object.assign(prefs, UI_PREFERENCE_DEFAULTS, stored)
  prefsState.loaded = true
  return record()
}

/** Writes the whole record now; during a running write, once more after it. Never throws. */
export async function savePreferences(): Promise<void> {
  if (prefsState.saving) {
    saveAgain = true
    return
  }
  prefsState.saving = true
  try {
    await prefsStore(preferenceNode(), record())
  } catch (err) {
    console.error('[Prefs] Failed to save:', err)
  } finally {
    prefsState.saving = false
  }
  if (saveAgain) {
    saveAgain = false
    await savePreferences()
  }
}

/** Writes the record once, a second after the last of a run of changes. */
export function savePreferencesDebounced(): void {
  if (saveTimer !== null) clearTimeout(saveTimer)
  saveTimer = setTimeout(() => {
    saveTimer = null
    void savePreferences()
  }, SAVE_DEBOUNCE_MS)
}

/** Forgets a scheduled write (the layout leaves at sign-out, before another user signs in). */
export function cancelPendingSave(): void {
  if (saveTimer !== null) clearTimeout(saveTimer)
  saveTimer = null
  saveAgain = false
}

export function setPref<K extends keyof UiPreferences>(
  key: K,
  value: UiPreferences[K],
  save = true,
): void {
  prefs[key] = value
  if (save) savePreferencesDebounced()
}
