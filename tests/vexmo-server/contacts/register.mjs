// Registering a contacts request: like the mail side's, it answers "unknown VEXMO command" while
// the mail control `unknown` names it.
import { register, VexmoError } from '../src/ops/registry.mjs'
import { mailSettings } from '../mail/store.mjs'

export function contactOp(name, handler) {
  register(name, (ctx) => {
    if (mailSettings(ctx.world).unknownOps.has(name)) throw new VexmoError('unknown VEXMO command')
    return handler(ctx)
  })
}
