// The rights presets the share dialog offers; their letters are the engine's.
import { getPresetFromRights, getRightsFromPreset } from '@/engine/rights'
import type { TextKey } from '@/texts/i18n'

export type SharePreset = 'readOnly' | 'readWrite' | 'editor' | 'full'
/** A preset of an existing entry: also "none" (remove it), or "custom" for other letters. */
export type EntryPreset = SharePreset | 'none' | 'custom'

export const SHARE_PRESETS: readonly SharePreset[] = ['readOnly', 'readWrite', 'editor', 'full']
export const PUBLIC_PRESETS: readonly SharePreset[] = ['readOnly', 'readWrite']
export const DEFAULT_PRESET: SharePreset = 'readOnly'

export const PRESET_LABELS: Record<SharePreset | 'none', TextKey> = {
  readOnly: 'share.readOnly',
  readWrite: 'share.readWrite',
  editor: 'share.editor',
  full: 'share.fullAccess',
  none: 'share.noAccess',
}

/** The rights letters of a preset; "none" has none. */
export const rightsOf = (preset: SharePreset | 'none'): string =>
  preset === 'none' ? '' : getRightsFromPreset(preset)

export function presetOf(rights: string): EntryPreset {
  const preset = getPresetFromRights(rights)
  return preset === 'none' || (SHARE_PRESETS as readonly string[]).includes(preset)
    ? (preset as EntryPreset)
    : 'custom'
}
