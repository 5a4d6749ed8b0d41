// The forms of the standard IMAP accounts: what adding and saving hand to the native side.
import type { AccountConfig } from '@/bridge/imapTypes'

/** The add form's thirteen fields; the ports are texts while typed. */
export interface AddAccountForm {
  name: string
  email: string
  username: string
  password: string
  imap_host: string
  imap_port: string
  smtp_host: string
  smtp_port: string
  smime_p12_path: string
  smime_p12_password: string
  caldav_url: string
  carddav_url: string
  oauth2_token: string
}

export const newAccountForm = (): AddAccountForm => ({
  name: '',
  email: '',
  username: '',
  password: '',
  imap_host: '',
  imap_port: '993',
  smtp_host: '',
  smtp_port: '587',
  smime_p12_path: '',
  smime_p12_password: '',
  caldav_url: '',
  carddav_url: '',
  oauth2_token: '',
})

/** A typed port: a number, or an empty text when the field was cleared (the native default). */
export function portValue(text: unknown): number | '' {
  const trimmed = String(text ?? '').trim()
  if (trimmed === '') return ''
  const port = Number(trimmed)
  return Number.isInteger(port) ? port : ''
}

/** The add form as the native side receives it (without `account_type`, which the wrapper adds). */
export function addAccountConfig(form: AddAccountForm): Record<string, string | number> {
  return { ...form, imap_port: portValue(form.imap_port), smtp_port: portValue(form.smtp_port) }
}

/** The edited copy with every listed field, the ports typed. */
export function editedAccountConfig(copy: AccountConfig): AccountConfig {
  const out: AccountConfig = { ...copy }
  for (const key of ['imap_port', 'smtp_port']) {
    if (key in out) out[key] = portValue(out[key])
  }
  return out
}

/** The question asked before an account and its cached mail leave this computer. */
export const removeAccountQuestion = (name: string): string =>
  `Remove account "${name}"? Its settings and cached mail on this computer are deleted.`
