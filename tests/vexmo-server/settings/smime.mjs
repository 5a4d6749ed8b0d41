// The user's S/MIME certificate on the server: status, import of a PFX file, a generated one, the
// key's lock per session, its storage password, and the export as "CertAndKey.pfx".
import { child, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { accountOf, addressOf } from './state.mjs'
import { describe, exportPfx, importPfx, makeCertificate } from './certificates.mjs'

export const LOCKED_KEY = 'no active private key'

function certificateOf(world, user) {
  const smime = accountOf(world, user).smime
  if (!smime) throw new VexmoError('no certificate')
  return smime
}

function partsXml(tag, list) {
  return el(tag, {}, list.map(([name, value]) => el(name, {}, esc(value))).join(''))
}

// The forms of the status answer: the details inside an `x509` child of `certificate` (nested),
// directly in `certificate` (flat), or a top-level `x509` (x509).
function statusXml(id, smime, form) {
  const d = describe(smime.cert)
  const inner =
    partsXml('subject', d.subject) +
    partsXml('issuer', d.issuer) +
    el('validFrom', {}, d.validFrom) +
    el('validTill', {}, d.validTill)
  if (form === 'x509') return el('x509', { id, subject: d.email }, inner)
  return el(
    'certificate',
    { id, subject: d.email },
    form === 'flat' ? inner : el('x509', { subject: d.email }, inner),
  )
}

register('SMIMEGet', ({ world, id, user, attrs }) => {
  if (attrs.type !== 'certificate') throw new VexmoError(`unknown type: ${attrs.type ?? ''}`)
  const account = accountOf(world, user)
  return account.smime ? statusXml(id, account.smime, account.smimeForm) : ''
})

function needPassword(text, what) {
  if (!text) throw new VexmoError(`${what} is required`)
  return text
}

register('SMIMESet', ({ world, session, user, attrs, element }) => {
  const account = accountOf(world, user)
  const password = needPassword(attrs.password, 'a storage password')
  if (attrs.mode === 'new') {
    account.smime = {
      ...makeCertificate({ name: user.realName, email: addressOf(user) }),
      password,
    }
  } else if (attrs.mode === 'add') {
    const base64 = textOf(child(child(element, 'PFX') ?? element, 'base64'))
    if (!base64) throw new VexmoError('a PFX file in base64 is required')
    try {
      account.smime = { ...importPfx(Buffer.from(base64, 'base64'), attrs.filePassword ?? '') }
    } catch (err) {
      throw new VexmoError(err.message)
    }
    account.smime.password = password
  } else {
    throw new VexmoError(`unknown mode: ${attrs.mode ?? ''}`)
  }
  session.smimeUnlocked = false
  return ''
})

register('SMIMEUnlock', ({ world, session, user, attrs }) => {
  if (attrs.password !== certificateOf(world, user).password) throw new VexmoError('wrong password')
  session.smimeUnlocked = true
  return ''
})

register('SMIMELock', ({ world, session, user }) => {
  certificateOf(world, user)
  session.smimeUnlocked = false
  return ''
})

register('SMIMEModifyPassword', ({ world, session, user, attrs }) => {
  const smime = certificateOf(world, user)
  if (!session.smimeUnlocked) throw new VexmoError(LOCKED_KEY)
  smime.password = needPassword(attrs.password, 'a new password')
  return ''
})

/**
 * "/Session/<id>/CertAndKey.pfx?PFXPassword=…": the key and certificate as a PKCS #12 file under
 * that password. The key leaves the server only from a session that unlocked it, and never
 * without a password. Null for other paths.
 */
export function certificateRoute(world, session, rest, url) {
  if (rest !== 'CertAndKey.pfx') return null
  const smime = accountOf(world, session.user).smime
  const text = (status, body) => ({ status, body, type: 'text/plain; charset=utf-8' })
  if (!smime) return text(404, 'no certificate')
  if (!session.smimeUnlocked) return text(403, LOCKED_KEY)
  const password = url.searchParams.get('PFXPassword') ?? ''
  if (!password) return text(400, 'an export password is required')
  return {
    status: 200,
    body: exportPfx(smime, password),
    type: 'application/x-pkcs12',
    headers: { 'Content-Disposition': 'attachment; filename="CertAndKey.pfx"' },
  }
}
