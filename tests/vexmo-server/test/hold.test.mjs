// The hold control: a server that is up but answers nothing until the hold is lifted.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { signIn, startServer } from './peer.mjs'

describe('held requests', () => {
  let server
  before(async () => {
    server = await startServer()
  })
  after(() => server.stop())

  it('answer nothing while held, then each in order once released', async () => {
    const bob = await signIn(server, 'bob')
    await server.control.post('hold', { enabled: true })
    const answered = []
    const login = signIn(server, 'alice').then(() => answered.push('login'))
    const noop = bob.ok('noop').then(() => answered.push('noop'))
    const log = async () => (await server.control.get('log')).filter((e) => e.held)
    while ((await log()).length < 2) await new Promise((r) => setImmediate(r))
    assert.deepEqual(answered, [])
    assert.deepEqual(await server.control.post('hold', { enabled: false }), { released: 2 })
    await Promise.all([login, noop])
    assert.deepEqual(answered.sort(), ['login', 'noop'])
    await bob.ok('noop')
    assert.equal((await log()).length, 2)
  })
})
