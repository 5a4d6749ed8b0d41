import { getPrefs } from '@/services/prefs/serverPrefs'

export type AvatarArea = 'mail' | 'mailHeader' | 'composer' | 'contacts' | 'chat' | 'header'
export type AvatarMode = 'on' | 'personalized' | 'off'

/** The preference that switches avatars in each area; the umbrella applies where an area has none. */
export const AREA_PREFERENCE: Record<AvatarArea, string> = {
  mail: 'ZelvoAvatarsMail',
  mailHeader: 'ZelvoAvatarsMailHeader',
  composer: 'ZelvoAvatarsComposer',
  contacts: 'ZelvoAvatarsContacts',
  chat: 'ZelvoAvatarsChat',
  header: 'ZelvoAvatarsHeader',
}
export const UMBRELLA_PREFERENCE = 'ZelvoMailListAvatars'

type PreferenceMap = Record<string, unknown> | null | undefined

/**
 * Where the avatar switches are read: the settings being edited (`settings`, installed by the
 * settings store) win over the preferences loaded at sign-in (`shared`).
 */
const sources: { settings: () => PreferenceMap; shared: () => PreferenceMap } = {
  settings: () => null,
  shared: getPrefs,
}

export function setAvatarPreferenceSource(kind: keyof typeof sources, read: () => PreferenceMap) {
  sources[kind] = read
}

function preference(key: string): string {
  for (const read of [sources.settings, sources.shared]) {
    const value = read()?.[key]
    if (typeof value === 'string' && value !== '') return value
  }
  return ''
}

function asMode(value: string): AvatarMode | null {
  return value === 'on' || value === 'personalized' || value === 'off' ? value : null
}

/** The mode of an area: its own switch, else the umbrella's, else "on". */
export function avatarMode(area: AvatarArea): AvatarMode {
  return (
    asMode(preference(AREA_PREFERENCE[area])) ?? asMode(preference(UMBRELLA_PREFERENCE)) ?? 'on'
  )
}
