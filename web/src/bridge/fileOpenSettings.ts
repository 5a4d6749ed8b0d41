export type FileHandler = 'system' | 'chrome' | 'edge' | 'firefox' | 'custom'

export interface FileTypeOverride {
  extension: string
  program: FileHandler
  customPath: string
}

export interface DesktopSettings {
  defaultFileHandler: FileHandler
  customDefaultPath: string
  fileTypeOverrides: FileTypeOverride[]
}

const SETTINGS_KEY = 'zelvo-desktop-settings'

export function getDefaultDesktopSettings(): DesktopSettings {
  return { defaultFileHandler: 'system', customDefaultPath: '', fileTypeOverrides: [] }
}

export function loadDesktopSettings(): DesktopSettings {
  const defaults = getDefaultDesktopSettings()
  try {
    const text = localStorage.getItem(SETTINGS_KEY)
    if (text === null) return defaults
    const stored: unknown = JSON.parse(text)
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return defaults
    return { ...defaults, ...(stored as Partial<DesktopSettings>) }
  } catch (err) {
    console.warn('[Desktop Settings] Failed to load settings:', err)
    return defaults
  }
}

export function saveDesktopSettings(settings: DesktopSettings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings))
  } catch (err) {
    console.warn('[Desktop Settings] Failed to save settings:', err)
  }
}

const PROGRAM_NAMES: Record<string, string> = {
  chrome: 'chrome',
  edge: 'msedge',
  firefox: 'firefox',
}

function programName(handler: string): string {
  return PROGRAM_NAMES[handler] ?? 'system'
}

/** The program that opens a file of this name: the `program` argument of the open commands. */
export function getFileOpenProgram(fileName: string): string {
  const settings = loadDesktopSettings()
  const dot = fileName.lastIndexOf('.')
  const extension = dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : null
  const override =
    extension === null
      ? undefined
      : (settings.fileTypeOverrides ?? []).find(
          (o) => String(o.extension ?? '').toLowerCase() === extension,
        )
  if (override) {
    if (override.program === 'custom' && override.customPath) return override.customPath
    return programName(override.program)
  }
  if (settings.defaultFileHandler === 'custom' && settings.customDefaultPath) {
    return settings.customDefaultPath
  }
  return programName(settings.defaultFileHandler)
}
