// Second factor and authenticator set-up.
import QRCode from 'qrcode'
import { newSecret, verify } from '../totp.mjs'
import { el } from '../xml.mjs'
import { register, VexmoError } from './registry.mjs'

const early = { beforeSecondFactor: true }

register(
  'x2AuthStart',
  ({ id, user, body }) => {
    if (body.trim() !== 'totp') throw new VexmoError(`Unknown second-factor method: ${body.trim()}`)
    if (!user.totpSecret) throw new VexmoError('TOTP is not initialized yet')
    return el('x2AuthStart', { id, user: '1' })
  },
  early,
)

register(
  'x2AuthComplete',
  ({ id, user, session, body }) => {
    if (!user.totpSecret) throw new VexmoError('TOTP is not initialized yet')
    if (!verify(user.totpSecret, body.trim())) {
      throw new VexmoError('The verification code does not match')
    }
    session.verified = true
    return el('x2AuthComplete', { id })
  },
  early,
)

register(
  'totpGenerateSecret',
  async ({ id, user, session }) => {
    const secret = newSecret()
    session.pendingSecret = secret
    const uri = `otpauth://totp/Zelvo:${encodeURIComponent(user.name)}?secret=${secret}&issuer=Zelvo`
    const dataUrl = await QRCode.toDataURL(uri, { margin: 1, scale: 4 })
    return el('totpGenerateSecret', { id, secret }, dataUrl.replace(/^data:image\/png;base64,/, ''))
  },
  early,
)

register(
  'totpSetSecret',
  ({ user, session, attrs }) => {
    if (!attrs.secret || attrs.secret !== session.pendingSecret) {
      throw new VexmoError('The secret was not offered to this session')
    }
    if (!verify(attrs.secret, attrs.code)) {
      throw new VexmoError('The code does not match the new secret')
    }
    user.totpSecret = attrs.secret
    user.totpRequired = true
    session.pendingSecret = null
    session.verified = true
    return ''
  },
  early,
)

register('totpResetSecret', ({ user }) => {
  user.totpSecret = null
  return ''
})

register('totpGetStatus', ({ id, user }) =>
  el('totpGetStatus', { id, ready: user.totpSecret ? 'true' : 'false' }),
)
