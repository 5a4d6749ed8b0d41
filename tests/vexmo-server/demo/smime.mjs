// A real S/MIME signed message (multipart/signed, application/pkcs7-signature) for the demo, made
// with openssl at start: a throwaway key and a self-signed certificate for the sender's address
// (settings/certificates.mjs), then `openssl cms -sign` over an HTML and text body. Nothing is
// kept after the call.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { makeCertificate } from '../settings/certificates.mjs'

const openssl = (args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] })

/** The signed message from `from` ({name, email}) to `to`, dated `date`, with `id`. */
export function signedMessage({ from, to, date, id }) {
  const dir = mkdtempSync(join(tmpdir(), 'zelvo-demo-smime-'))
  try {
    const key = join(dir, 'key.pem')
    const cert = join(dir, 'cert.pem')
    const content = join(dir, 'content.txt')
    const signed = join(dir, 'signed.txt')
    const made = makeCertificate(from)
    writeFileSync(key, made.key)
    writeFileSync(cert, made.cert)
    const b = `sig-alt-${id}`
    writeFileSync(
      content,
      [
        `Content-Type: multipart/alternative; boundary="${b}"`,
        '',
        `--${b}`,
        'Content-Type: text/plain; charset=utf-8',
        '',
        'Hello,',
        '',
        'I confirm the terms of the renewal as discussed. This message is signed, so you can',
        'check that it comes from me and was not changed on the way.',
        '',
        `${from.name}`,
        `--${b}`,
        'Content-Type: text/html; charset=utf-8',
        '',
        '<p>Hello,</p><p>I <b>confirm the terms of the renewal</b> as discussed. This message is',
        'signed, so you can check that it comes from me and was not changed on the way.</p>',
        `<p>${from.name}</p>`,
        `--${b}--`,
        '',
      ].join('\r\n'),
    )
    openssl([
      'cms',
      '-sign',
      '-in',
      content,
      '-out',
      signed,
      '-signer',
      cert,
      '-inkey',
      key,
      '-md',
      'sha256',
      '-crlfeol',
    ])
    const body = readFileSync(signed, 'utf8')
    const head = [
      `From: ${from.name} <${from.email}>`,
      `To: ${to}`,
      'Subject: Signed: contract renewal confirmed',
      `Date: ${new Date(date).toUTCString()}`,
      `Message-ID: <${id}>`,
    ].join('\r\n')
    return { date, mime: `${head}\r\n${body}` }
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}
