// The time-based second factor: its set-up on the server, its enforcement and the recovery address.
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { runHelper } from './accessRightsHelper'
import { base32Encode, secretBytesOfBase64 } from './totp'

const client = () => getVEXMOClient()

function findText(elements: ElementObject[], tag: string): string | null {
  for (const element of elements) {
    if (element._tagName === tag) return element._text ?? ''
    const inner = element._children ? findText(element._children, tag) : null
    if (inner !== null) return inner
  }
  return null
}

async function totpScript(op: string): Promise<string> {
  const { data } = await client().request('runScript', {
    fileName: 'totp',
    body: `<subKey key="op">${op}</subKey>`,
  })
  const base64 = findText(data, 'base64')
  if (!base64) throw new Error(`The second-factor script gave no answer to ${op}`)
  return base64.replace(/\s/g, '')
}

/** The QR code of the user's secret, as base64 PNG. */
export const totpQrCode = (): Promise<string> => totpScript('genQRCode')

/**
 * The user's secret in base32 for the authenticator app: the raw bytes the server answers (not a
 * text made of them, which would change bytes of 0x80 and above), 5 bits a character, no "=".
 */
export async function totpSecret(): Promise<string> {
  return base32Encode(secretBytesOfBase64(await totpScript('getRawPwd')))
}

async function readPref(name: string): Promise<string> {
  const { data } = await client().request('prefsRead', { body: `<name>${name}</name>` })
  return findText(data, name) ?? ''
}

/** True when the `TOTP` preference holds a value. */
export async function totpActive(): Promise<boolean> {
  return (await readPref('TOTP')).trim() !== ''
}

export async function clearTotp(): Promise<void> {
  await client().request('prefsStore', { body: '<TOTP/>' })
}

export const recoveryEmail = (): Promise<string> => readPref('RecoverPassword')

export async function setRecoveryEmail(password: string, address: string): Promise<void> {
  await client().request('passwordModify', { oldPassword: password, recoveryEmail: address })
}

export async function totpEnforced(): Promise<boolean> {
  const data = await runHelper<{ enforced?: unknown }>('getX2AuthStatus')
  return data?.enforced === true || data?.enforced === 'YES'
}

export async function setTotpEnforced(enabled: boolean): Promise<void> {
  await runHelper('setX2Auth', { enabled: enabled ? 'YES' : 'NO' })
}
