import { getStoredLogin, storeCredentials } from '@/bridge/credentials'
import type { TextKey } from '@/texts/i18n'
import { modifyPassword } from './requests'

export const MIN_PASSWORD_LENGTH = 4

/** The first problem of the password form, in the order the form checks them; null when none. */
export function passwordProblem(current: string, next: string, confirm: string): TextKey | null {
  if (current === '') return 'settings.currentPasswordRequired'
  if (next === '') return 'settings.newPasswordRequired'
  if (next !== confirm) return 'settings.passwordsDoNotMatch'
  if (next.length < MIN_PASSWORD_LENGTH) return 'settings.passwordMinLength'
  return null
}

/**
 * Changes the password on the server, then keeps the new one where the password mode keeps the
 * old (memory, keyring), so automatic sign-in and the session recovery go on working.
 */
export async function changeServerPassword(
  oldPassword: string,
  newPassword: string,
): Promise<void> {
  await modifyPassword(oldPassword, newPassword)
  const login = getStoredLogin()
  if (login) await storeCredentials(login.server, login.username, newPassword)
}
