import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, ref } from 'vue'
import { NETWORK_RECOVERED_EVENT } from '@/protocol/events'
import { presenceSet } from '@/services/chat/presenceSet'
import { getPrefs, onPrefsModified, readPrefs } from '@/services/prefs/serverPrefs'

export const PRESENCE_STATES = [
  'online',
  'away',
  'be-back',
  'busy',
  'in-meeting',
  'on-phone',
  'out-lunch',
  'offline',
] as const

export type PresenceState = (typeof PRESENCE_STATES)[number]

export const PRESENCE_NAMES: Readonly<Record<PresenceState, string>> = {
  online: 'Online',
  away: 'Away',
  'be-back': 'Be Right Back',
  busy: 'Busy',
  'in-meeting': 'In a Meeting',
  'on-phone': 'On the Phone',
  'out-lunch': 'Out to Lunch',
  offline: 'Invisible',
}

export function isPresenceState(value: unknown): value is PresenceState {
  return typeof value === 'string' && (PRESENCE_STATES as readonly string[]).includes(value)
}

export function getPresenceName(state: string): string {
  return isPresenceState(state) ? PRESENCE_NAMES[state] : state
}

export const usePresenceStore = defineStore('presence', () => {
  const currentPresence = ref<string>('offline')
  const statusText = ref('')
  const loading = ref(false)
  const presenceName = computed(() => getPresenceName(currentPresence.value))
  let initialized = false
  let unsubscribe: (() => void) | null = null
  const onRecovered = (): void => console.log('[presence] network recovered')

  async function setPresence(state: string, text?: string): Promise<void> {
    loading.value = true
    try {
      await presenceSet(state, text === undefined ? {} : { statusText: text })
      currentPresence.value = state
      if (text !== undefined) statusText.value = text
    } catch (err) {
      console.error('[presence] Failed to set presence:', err)
      throw err
    } finally {
      loading.value = false
    }
  }

  async function handlePrefsModified(): Promise<void> {
    try {
      const prefs = await readPrefs()
      const next = isPresenceState(prefs.CanonicalPresence)
        ? prefs.CanonicalPresence
        : isPresenceState(prefs.ZelvoPresence)
          ? prefs.ZelvoPresence
          : null
      if (next && next !== currentPresence.value) {
        console.log('[presence] cross-session sync:', currentPresence.value, '→', next)
        currentPresence.value = next
      }
    } catch (err) {
      console.error('[presence] handlePrefsModified failed:', err)
    }
  }

  async function initialize(): Promise<void> {
    if (initialized) return
    initialized = true
    unsubscribe?.()
    unsubscribe = onPrefsModified(() => void handlePrefsModified())
    window.removeEventListener(NETWORK_RECOVERED_EVENT, onRecovered)
    window.addEventListener(NETWORK_RECOVERED_EVENT, onRecovered)
    const stored = getPrefs().ZelvoPresence
    try {
      await setPresence(isPresenceState(stored) ? stored : 'online')
    } catch {
      // setPresence logged it; the next initialize tries again
      initialized = false
    }
  }

  function reset(): void {
    currentPresence.value = 'offline'
    statusText.value = ''
    loading.value = false
    initialized = false
    unsubscribe?.()
    unsubscribe = null
    window.removeEventListener(NETWORK_RECOVERED_EVENT, onRecovered)
  }

  return {
    currentPresence,
    statusText,
    loading,
    presenceName,
    PRESENCE_STATES,
    setPresence,
    initialize,
    reset,
    getPresenceName,
  }
})

ownStoreState('presenceStore', usePresenceStore, (store) => store.reset())
