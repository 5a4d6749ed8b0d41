// The user's S/MIME certificate on the groupware server.
import { host } from '@/bridge/host'
import { forgetSecret, rememberSecret } from '@/bridge/secretValues'
import { getVEXMOClient, type ElementObject } from '@/protocol/client'

export interface CertificateStatus {
  exists: boolean
  email: string
  subject: string
  issuer: string
  validFrom: Date | null
  validTo: Date | null
}

const NONE: CertificateStatus = {
  exists: false,
  email: '',
  subject: '',
  issuer: '',
  validFrom: null,
  validTo: null,
}

/** A date in the basic ISO form (YYYYMMDDTHHMMSS): local time, or UTC with a trailing "Z". */
export function parseBasicDate(text: string): Date | null {
  const m = /^(\d{4})(\d{2})(\d{2})T?(\d{2})(\d{2})(\d{2})(Z?)$/.exec(text.trim())
  if (!m) return null
  const [year, month, day, hours, minutes, seconds] = m.slice(1, 7).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ]
  return m[7] === 'Z'
    ? new Date(Date.UTC(year, month - 1, day, hours, minutes, seconds))
    : new Date(year, month - 1, day, hours, minutes, seconds)
}

const child = (element: ElementObject | undefined, name: string): ElementObject | undefined =>
  element?._children?.find((c) => c._tagName === name)

/** A name written as its parts: each upper-cased name, "=", its value, joined by ", ". */
function nameOf(element: ElementObject | undefined): string {
  if (!element) return ''
  if (!element._children) return element._text ?? ''
  return element._children
    .map((part) => `${part._tagName.toUpperCase()}=${part._text ?? ''}`)
    .join(', ')
}

/** The status an `SMIMEGet` answer tells. */
export function certificateOf(answer: ElementObject[]): CertificateStatus {
  const outer = answer.find((e) => e._tagName === 'certificate' || e._tagName === 'x509')
  if (!outer) return NONE
  const body = child(outer, 'x509') ?? outer
  const text = (name: string): string => child(body, name)?._text ?? ''
  return {
    exists: true,
    email: typeof outer.subject === 'string' ? outer.subject : '',
    subject: nameOf(child(body, 'subject')),
    issuer: nameOf(child(body, 'issuer')),
    validFrom: parseBasicDate(text('validFrom')),
    validTo: parseBasicDate(text('validTill')),
  }
}

const request = (op: string, attrs: Record<string, string> = {}) =>
  getVEXMOClient().request(op, attrs)

export async function readCertificate(): Promise<CertificateStatus> {
  return certificateOf((await request('SMIMEGet', { type: 'certificate' })).data)
}

export async function generateCertificate(password: string): Promise<void> {
  await request('SMIMESet', { mode: 'new', password })
}

export async function importCertificate(
  fileBase64: string,
  filePassword: string,
  password: string,
): Promise<void> {
  await getVEXMOClient().request('SMIMESet', {
    mode: 'add',
    password,
    filePassword,
    body: `<PFX><base64>${fileBase64}</base64></PFX>`,
  })
}

export const unlockCertificate = (password: string) => request('SMIMEUnlock', { password })
export const lockCertificate = () => request('SMIMELock', {})
export const changeCertificatePassword = (password: string) =>
  request('SMIMEModifyPassword', { password })

/**
 * Saves the certificate with its key. The address carries the password, so it is masked in the
 * console log while the download runs and never logged by this module.
 */
export async function exportCertificate(password: string): Promise<void> {
  const client = getVEXMOClient()
  const encoded = encodeURIComponent(password)
  const url =
    `${client.getBaseUrl()}/Session/${client.getSessionId()}/CertAndKey.pfx` +
    `?PFXPassword=${encoded}`
  rememberSecret(password)
  rememberSecret(encoded)
  try {
    await host().saveDownload(url, 'CertAndKey.pfx')
  } finally {
    forgetSecret(password)
    forgetSecret(encoded)
  }
}
