// The server script "totp" (`runScript`): `genQRCode` makes the user's authenticator secret when
// none is set and answers the QR code of it; `getRawPwd` answers the secret itself. The raw
// secret is a text with letters beyond ASCII; its UTF-8 bytes are the key that sign-in checks
// codes against, so its base64 holds bytes of 0x80 and above.
import { randomInt } from 'node:crypto'
import QRCode from 'qrcode'
import { base32Decode, base32Encode } from '../src/totp.mjs'
import { childElements, el, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { accountOf } from './state.mjs'

const LETTERS = 'abcdefghjkmnpqrstuvwxyz23456789äöüßéñøå'

export function newRawSecret() {
  let raw = ''
  while (raw.length < 16) raw += LETTERS[randomInt(LETTERS.length)]
  return /[^\x20-\x7e]/.test(raw) ? raw : `${raw.slice(1)}ß`
}

/** The key bytes of the user's secret: the raw text's bytes when the script made it. */
function keyBytes(account, user) {
  if (account.totpRaw?.secret === user.totpSecret) return Buffer.from(account.totpRaw.raw, 'utf8')
  return base32Decode(user.totpSecret)
}

const ops = {
  async genQRCode({ world, user }) {
    const account = accountOf(world, user)
    if (!user.totpSecret) {
      const raw = newRawSecret()
      user.totpSecret = base32Encode(Buffer.from(raw, 'utf8'))
      account.totpRaw = { secret: user.totpSecret, raw }
    }
    const uri = `otpauth://totp/Zelvo:${encodeURIComponent(user.name)}?secret=${user.totpSecret}&issuer=Zelvo`
    const dataUrl = await QRCode.toDataURL(uri, { margin: 1, scale: 4 })
    return dataUrl.replace(/^data:image\/png;base64,/, '')
  },
  getRawPwd({ world, user }) {
    if (!user.totpSecret) throw new VexmoError('TOTP is not set up')
    return keyBytes(accountOf(world, user), user).toString('base64')
  },
}

register('runScript', async (ctx) => {
  if (ctx.attrs.fileName !== 'totp')
    throw new VexmoError(`unknown script: ${ctx.attrs.fileName ?? ''}`)
  const op = childElements(ctx.element).find(
    (c) => c.tagName === 'subKey' && c.getAttribute('key') === 'op',
  )
  const name = textOf(op)
  if (!Object.hasOwn(ops, name)) throw new VexmoError(`unknown op: ${name}`)
  return el('base64', { id: ctx.id }, await ops[name](ctx))
})
