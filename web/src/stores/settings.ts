// The user's server preferences for the settings view, and the writes that are more than one key.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { messageOf } from '@/bridge/failure'
import { readPrefs, updateCachedPref, type Prefs } from '@/services/prefs/serverPrefs'
import {
  forwardingRuleBody,
  REDIRECT_RULE,
  type ForwardingSettings,
} from '@/services/settings/forwarding'
import { changeServerPassword } from '@/services/settings/password'
import { parseSignatures, prefsBody, signaturesBody } from '@/services/settings/prefsBody'
import {
  listAccountAcl,
  listMailRules,
  removeMailRule,
  setMailRule,
  storePrefs,
  type AclEntry,
  type MailRule,
} from '@/services/settings/requests'
import { vacationRuleWrites, type VacationOptions } from '@/services/settings/vacation'
import { ownStoreState } from './storeOwners'

export interface Signature {
  name: string
  text: string
}

const yesNo = (on: boolean): string => (on ? 'YES' : 'NO')

export const useSettingsStore = defineStore('settings', () => {
  const prefs = ref<Prefs | null>(null)
  const signatures = ref<Signature[]>([])
  const rules = ref<MailRule[]>([])
  const acl = ref<AclEntry[]>([])
  const sessions = ref<unknown[]>([])
  const loading = ref(false)
  const saving = ref(false)
  const error = ref<string | null>(null)
  /** Keys changed since the last load or save, in the order of their first change. */
  const changedFields = ref<string[]>([])
  const hasChanges = computed(() => changedFields.value.length > 0)

  async function loadACL(): Promise<void> {
    try {
      acl.value = await listAccountAcl()
    } catch (err) {
      console.warn('[Settings] Failed to load ACL:', messageOf(err))
    }
  }

  async function loadSettings(): Promise<void> {
    loading.value = true
    error.value = null
    try {
      prefs.value = { ...(await readPrefs()) }
      signatures.value = parseSignatures(prefs.value.ZelvoSignatures ?? '[]')
      try {
        rules.value = await listMailRules()
      } catch (err) {
        console.warn('[Settings] Failed to load rules:', messageOf(err))
      }
      await loadACL()
      changedFields.value = []
    } catch (err) {
      error.value = messageOf(err, 'Failed to load settings')
      console.error('[Settings] Load error:', error.value)
    } finally {
      loading.value = false
    }
  }

  function updatePref(key: string, value: string): void {
    if (!prefs.value) return
    prefs.value[key] = value
    if (!changedFields.value.includes(key)) changedFields.value.push(key)
    updateCachedPref(key, value)
  }

  async function savePrefs(): Promise<boolean> {
    if (!prefs.value || changedFields.value.length === 0) return true
    saving.value = true
    try {
      const keys = [...changedFields.value]
      await storePrefs(prefsBody(keys, prefs.value))
      changedFields.value = changedFields.value.filter((key) => !keys.includes(key))
      return true
    } catch (err) {
      error.value = messageOf(err, 'Failed to save settings')
      console.error('[Settings] Save error:', error.value)
      return false
    } finally {
      saving.value = false
    }
  }

  async function saveSignatures(list: Signature[]): Promise<boolean> {
    try {
      const copy = list.map(({ name, text }) => ({ name, text }))
      await storePrefs(signaturesBody(copy))
      signatures.value = copy
      const json = JSON.stringify(copy)
      if (prefs.value) prefs.value.ZelvoSignatures = json
      updateCachedPref('ZelvoSignatures', json)
      return true
    } catch (err) {
      error.value = messageOf(err, 'Failed to save signatures')
      return false
    }
  }

  async function changePassword(
    oldPassword: string,
    newPassword: string,
  ): Promise<{ success: boolean; error?: string }> {
    try {
      await changeServerPassword(oldPassword, newPassword)
      return { success: true }
    } catch (err) {
      return { success: false, error: messageOf(err, 'Failed to change password') }
    }
  }

  function mirror(values: Record<string, string | undefined>): void {
    for (const [key, value] of Object.entries(values)) {
      if (value === undefined) continue
      if (prefs.value) prefs.value[key] = value
      updateCachedPref(key, value)
    }
  }

  async function setVacation(
    enabled: boolean,
    message: string,
    options: VacationOptions = {},
  ): Promise<boolean> {
    try {
      for (const write of vacationRuleWrites(enabled, message, options)) {
        if (write.remove) {
          // Removing a notification rule that was never set is not a failure of the vacation.
          await removeMailRule(write.name).catch(() => undefined)
        } else {
          await setMailRule(write.name, write.priority, write.body)
        }
      }
      mirror({
        FakeVacationMessage: yesNo(enabled),
        VacationMessageText: message,
        vacation_starts: options.startDate,
        vacation_ends: options.endDate,
        FakeVacationNotify:
          options.notifyEnabled === undefined ? undefined : yesNo(options.notifyEnabled),
        VacationNotifyText: options.notifyAddresses,
      })
      return true
    } catch (err) {
      error.value = messageOf(err, 'Failed to set vacation')
      return false
    }
  }

  async function setForwarding(settings: ForwardingSettings): Promise<boolean> {
    try {
      const body = forwardingRuleBody(settings)
      if (body === null) {
        // Turning forwarding off when no rule exists is not a failure.
        await removeMailRule(REDIRECT_RULE).catch(() => undefined)
      } else {
        await setMailRule(REDIRECT_RULE, '1', body)
      }
      mirror({
        redirectAll: yesNo(settings.enabled),
        RedirectTo: settings.redirectTo,
        keepACopy: yesNo(settings.keepCopy),
        isHuman: yesNo(settings.humanOnly),
      })
      return true
    } catch (err) {
      error.value = messageOf(err, 'Failed to set forwarding')
      return false
    }
  }

  function $reset(): void {
    prefs.value = null
    signatures.value = []
    rules.value = []
    acl.value = []
    sessions.value = []
    loading.value = false
    saving.value = false
    error.value = null
    changedFields.value = []
  }

  return {
    prefs,
    signatures,
    rules,
    acl,
    sessions,
    loading,
    saving,
    error,
    changedFields,
    hasChanges,
    loadSettings,
    loadACL,
    updatePref,
    savePrefs,
    saveSignatures,
    changePassword,
    setVacation,
    setForwarding,
    $reset,
  }
})

ownStoreState('settingsStore', useSettingsStore)
