// S/MIME certificates made and read with openssl: a key and a self-signed certificate for an
// address, PKCS #12 files in and out, and the parts the page shows. Passwords reach openssl
// through the environment, never on its command line.
import { execFileSync } from 'node:child_process'
import { X509Certificate, createPrivateKey } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

function inTemp(work) {
  const dir = mkdtempSync(join(tmpdir(), 'zelvo-vexmo-smime-'))
  try {
    return work(dir)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

function openssl(args, env = {}) {
  return execFileSync('openssl', args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  })
}

/** A new key and a certificate valid for a year for {name, email}: {key, cert} as PEM. */
export function makeCertificate({ name, email }) {
  return inTemp((dir) => {
    const key = join(dir, 'key.pem')
    const cert = join(dir, 'cert.pem')
    openssl(['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', key])
    openssl([
      'req',
      '-x509',
      '-key',
      key,
      '-out',
      cert,
      '-days',
      '365',
      '-subj',
      `/CN=${name}/O=Example Test/emailAddress=${email}`,
      '-addext',
      `subjectAltName=email:${email}`,
      '-addext',
      'extendedKeyUsage=emailProtection',
      '-addext',
      'keyUsage=critical,digitalSignature,keyEncipherment',
    ])
    return { key: readFileSync(key, 'utf8'), cert: readFileSync(cert, 'utf8') }
  })
}

let seeded = null
/** alice's certificate, made once when the server first needs it and kept for every reset. */
export function seededCertificate() {
  seeded ??= makeCertificate({ name: 'Alice Adams', email: 'alice@example.test' })
  return seeded
}

/** The PKCS #12 file of a key and certificate, protected by `password`. */
export function exportPfx({ key, cert }, password) {
  return inTemp((dir) => {
    writeFileSync(join(dir, 'key.pem'), key)
    writeFileSync(join(dir, 'cert.pem'), cert)
    return openssl(
      [
        'pkcs12',
        '-export',
        '-inkey',
        join(dir, 'key.pem'),
        '-in',
        join(dir, 'cert.pem'),
        '-name',
        'CertAndKey',
        '-passout',
        'env:PFX_PASSWORD',
      ],
      { PFX_PASSWORD: password },
    )
  })
}

function pemBlocks(text, kind) {
  return [...text.matchAll(/-----BEGIN ([A-Z ]+)-----[\s\S]*?-----END \1-----/g)]
    .filter((m) => kind.test(m[1]))
    .map((m) => `${m[0]}\n`)
}

/** {key, cert} of a PKCS #12 file; throws with the reason when it cannot be read. */
export function importPfx(bytes, password) {
  let text
  try {
    text = inTemp((dir) => {
      writeFileSync(join(dir, 'in.pfx'), bytes)
      return openssl(
        ['pkcs12', '-in', join(dir, 'in.pfx'), '-nodes', '-passin', 'env:PFX_PASSWORD'],
        { PFX_PASSWORD: password },
      ).toString('utf8')
    })
  } catch {
    throw new Error('cannot read the PFX file: wrong password or not a PFX file')
  }
  const [key] = pemBlocks(text, /PRIVATE KEY$/)
  const [cert] = pemBlocks(text, /^CERTIFICATE$/)
  if (!key) throw new Error('the PFX file holds no private key')
  if (!cert) throw new Error('the PFX file holds no certificate')
  if (!new X509Certificate(cert).checkPrivateKey(createPrivateKey(key)))
    throw new Error('the private key does not belong to the certificate')
  return { key, cert }
}

function parts(name) {
  return name
    .split('\n')
    .filter(Boolean)
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)])
}

/** The date in the basic form with its "Z": "20261218T024346Z". */
export function basicUtc(date) {
  return date
    .toISOString()
    .replace(/[-:]/g, '')
    .replace(/\.\d+Z$/, 'Z')
}

/** What the page shows of a certificate. */
export function describe(cert) {
  const x = new X509Certificate(cert)
  const subject = parts(x.subject)
  const email =
    subject.find(([n]) => n === 'emailAddress')?.[1] ??
    /email:([^,\s]+)/.exec(x.subjectAltName ?? '')?.[1] ??
    ''
  return {
    subject,
    issuer: parts(x.issuer),
    email,
    validFrom: basicUtc(new Date(x.validFrom)),
    validTill: basicUtc(new Date(x.validTo)),
  }
}
