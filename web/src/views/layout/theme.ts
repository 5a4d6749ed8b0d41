import { onBeforeUnmount, watch } from 'vue'
import { prefs, type ThemeChoice } from '@/services/uiPrefs'

const DARK_QUERY = '(prefers-color-scheme: dark)'

/** Whether the page is drawn dark for a choice, given the desktop's colour scheme. */
export function isDarkTheme(theme: ThemeChoice, desktopPrefersDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && desktopPrefersDark)
}

/** Puts the theme on the document element: the class `dark` and `data-theme` = the choice. */
export function applyTheme(theme: ThemeChoice, desktopPrefersDark: boolean): void {
  const root = document.documentElement
  root.classList.toggle('dark', isDarkTheme(theme, desktopPrefersDark))
  root.dataset.theme = theme
}

/**
 * Keeps the document on the user's theme while the calling component lives: at once, on every
 * change of the choice, and on every change of the desktop's colour scheme.
 */
export function useTheme(): void {
  const media = window.matchMedia?.(DARK_QUERY)
  const apply = () => applyTheme(prefs.theme, Boolean(media?.matches))
  watch(() => prefs.theme, apply, { immediate: true })
  media?.addEventListener('change', apply)
  onBeforeUnmount(() => media?.removeEventListener('change', apply))
}
