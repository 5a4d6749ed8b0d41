import { invoke } from './native'

/** True when the program starts with the desktop session. */
export function isEnabled(): Promise<boolean> {
  return invoke('plugin:autostart|is_enabled')
}

export async function enable(): Promise<void> {
  await invoke('plugin:autostart|enable')
}

export async function disable(): Promise<void> {
  await invoke('plugin:autostart|disable')
}
