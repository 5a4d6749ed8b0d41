// The hold control: a server that is up but answers nothing until the hold is lifted; and users
// added or given a new password by the control.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { signIn, startServer } from './peer.mjs'

describe('held requests', () => {
  let server
  before(async () => {
    server = await startServer()
  })
  after(() => server.stop())

  const heldCount = async () => (await server.control.get('log')).filter((e) => e.held).length
  const untilHeld = async (count) => {
    while ((await heldCount()) < count) await new Promise((r) => setImmediate(r))
  }

  it('answer nothing while held, then each once released', async () => {
    const bob = await signIn(server, 'bob')
    await server.control.post('hold', { enabled: true })
    const answered = []
    const login = signIn(server, 'alice').then(() => answered.push('login'))
    const noop = bob.ok('noop').then(() => answered.push('noop'))
    await untilHeld(2)
    assert.deepEqual(answered, [])
    assert.deepEqual(await server.control.post('hold', { enabled: false }), { released: 2 })
    await Promise.all([login, noop])
    assert.deepEqual(answered.sort(), ['login', 'noop'])
    await bob.ok('noop')
    assert.equal(await heldCount(), 2)
  })

  it("hold only one user's sign-in, requests and hub calls", async () => {
    await server.control.post('user', { name: 'kim', password: 'kim-secret' })
    const kim = await signIn(server, 'kim')
    const bob = await signIn(server, 'bob')
    const before = await heldCount()
    await server.control.post('hold', { enabled: true, user: 'kim' })
    let kimDone = 0
    const kims = [
      signIn(server, 'kim'),
      kim.ok('noop'),
      kim.hub('register', { account: 'kim' }),
    ].map((p) => p.then(() => (kimDone += 1)))
    await bob.ok('noop')
    await untilHeld(before + 3)
    assert.equal(kimDone, 0)
    await server.control.post('hold', { enabled: false })
    await Promise.all(kims)
  })

  it('refuse the old password once the control changed it', async () => {
    await server.control.post('user', { name: 'lou', password: 'one' })
    await signIn(server, 'lou', 'one')
    await server.control.post('user', { name: 'lou', password: 'two' })
    await assert.rejects(signIn(server, 'lou', 'one'), /sign-in of lou failed/)
    await signIn(server, 'lou', 'two')
  })
})
