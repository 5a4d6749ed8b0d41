// Every `prefsRead` and `prefsStore` is recorded with its body exactly as the page sent it (the
// text between the operation's tags), so tests see the page's escaping and empty elements as they
// were. Clearing the authenticator (`<TOTP/>`) is refused while sign-in enforces it.
import '../src/ops/prefs.mjs'
import { childElements, textOf } from '../src/xml.mjs'
import { operations, register, VexmoError } from '../src/ops/registry.mjs'
import { settingsOf } from './state.mjs'

/** The text inside the operation element of `op` with that id in the request document. */
export function rawBody(source, op, id) {
  const start = new RegExp(
    `<${op}\\b[^>]*\\bid=["']${id.replace(/[^\w-]/g, '\\$&')}["'][^>]*?(/?)>`,
  )
  const m = start.exec(source)
  if (!m || m[1] === '/') return ''
  const from = m.index + m[0].length
  const end = source.indexOf(`</${op}>`, from)
  return end < 0 ? '' : source.slice(from, end)
}

const store = operations.get('prefsStore').handler
register('prefsStore', (ctx) => {
  const clears = childElements(ctx.element).some((n) => n.tagName === 'TOTP' && textOf(n) === '')
  if (clears && ctx.user.totpRequired && ctx.user.totpSecret)
    throw new VexmoError('the second factor is enforced: turn enforcement off first')
  return store(ctx)
})

function recorded(op) {
  const plain = operations.get(op)
  if (!plain) throw new Error(`${op} must be registered before the settings side`)
  register(op, (ctx) => {
    const s = settingsOf(ctx.world)
    s.seq += 1
    s.prefsLog.push({
      seq: s.seq,
      user: ctx.user.name,
      session: ctx.session.id,
      op,
      attrs: { ...ctx.attrs },
      body: rawBody(ctx.source ?? '', op, ctx.id ?? ''),
    })
    return plain.handler(ctx)
  })
}

recorded('prefsRead')
recorded('prefsStore')
