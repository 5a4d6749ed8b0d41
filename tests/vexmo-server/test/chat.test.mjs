// The chat side: roster and subscriptions, presence, signal bindings, messages, the IM logs in the
// file requests, getAccountPresence and the chat controls, against a server of its own. Pushes
// are queued before a request's answer is sent, so a poll that does not wait reads them.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { attributesOf, childElements, parse } from '../src/xml.mjs'
import { signIn, startServer } from './peer.mjs'

const ALICE = 'alice@example.test'
const BOB = 'bob@example.test'
const TINA = 'tina@example.test'
const NORA = 'nora@example.test'

let server
before(async () => {
  server = await startServer()
})
after(() => server.stop())
beforeEach(() => server.control.post('reset'))

function view(node) {
  return {
    tag: node.tagName,
    attrs: attributesOf(node),
    text: node.textContent ?? '',
    children: childElements(node).map(view),
  }
}

/** A signed-in session with `drain()`: the asynchronous elements queued for it now. */
async function chatSession(user) {
  const s = await signIn(server, user)
  let seq = 0
  s.drain = async () => {
    const r = await fetch(s.url(`?ackSeq=${seq}&maxWait=0`))
    const root = parse(await r.text()).documentElement
    seq = Number(root.getAttribute('respSeq') || seq)
    return childElements(root).map(view)
  }
  return s
}

async function bound(user, kinds = { readIM: 'yes', presence: 'yes' }) {
  const s = await chatSession(user)
  await s.ok('signalBind', { clientID: `im-${user}`, ...kinds })
  await s.drain()
  return s
}

/** Elements as short texts, e.g. "rosterItem bob@example.test both [Team]". */
function brief(e) {
  const peer = e.attrs.peer ?? e.attrs.jid
  if (e.tag === 'rosterItem') {
    const groups = e.children.map((g) => g.text).join(',')
    return `rosterItem ${peer} ${e.attrs.subscription}${e.attrs.ask ? ` ask` : ''} [${groups}]`
  }
  if (e.tag === 'presence') {
    const state = e.attrs.type ?? e.children.find((c) => c.tag === 'presence')?.text ?? ''
    const status = e.children.find((c) => c.tag === 'status')?.text
    return `presence ${peer} ${state}${status ? ` "${status}"` : ''}`
  }
  if (e.tag === 'readIM') {
    const body = e.children.find((c) => c.tag === 'body')?.text
    const state = e.children.find((c) => c.tag !== 'body')?.tag
    return `readIM ${peer} ${body !== undefined ? `"${body}"` : state}`
  }
  return e.tag
}

/** A log read through `fileRead`: the file's size and the bytes read. */
async function read(s, fileName, position, limit) {
  const attrs = { fileName, position, limit }
  for (const key of Object.keys(attrs)) if (attrs[key] === undefined) delete attrs[key]
  const [e] = await s.ok('fileRead', attrs)
  return { size: Number(e.attrs.fileSize), bytes: Buffer.from(e.children[0].text, 'base64') }
}

describe('roster', () => {
  it('lists the seeded roster with groups, presence and the open requests', async () => {
    await server.control.post('chat/subscribe', { from: 'nora', to: 'bob' })
    const table = [
      [
        'alice',
        [
          `rosterItem ${BOB} both [Team] away "Back at three"`,
          `rosterItem ${TINA} both [Team,Management] busy`,
          `rosterItem ${NORA} none ask [Friends] offline`,
        ],
      ],
      [
        'bob',
        [
          `rosterItem ${ALICE} both [Colleagues] offline`,
          `rosterItem ${TINA} both [Colleagues] busy`,
          `presence ${NORA} subscribe`,
        ],
      ],
    ]
    for (const [user, expected] of table) {
      const s = await chatSession(user)
      const got = (await s.ok('rosterList')).map((e) =>
        e.tag === 'rosterItem'
          ? `${brief(e)} ${e.attrs.presence}${e.attrs.status ? ` "${e.attrs.status}"` : ''}`
          : brief(e),
      )
      assert.deepEqual(got, expected, user)
    }
  })

  it('runs the subscription handshake and pushes each change to both sides', async () => {
    const alice = await bound('alice')
    const bob = await bound('bob')
    await alice.ok('rosterSet', { peer: BOB, subscription: 'remove' })
    await bob.ok('rosterSet', { peer: ALICE, subscription: 'remove' })
    await alice.drain()
    await bob.drain()

    // bob asks, alice refuses
    await bob.ok('rosterSet', { peer: ALICE, subscription: 'subBoth' }, '<group>Work</group>')
    assert.deepEqual((await bob.drain()).map(brief), [`rosterItem ${ALICE} none ask [Work]`])
    assert.deepEqual((await alice.drain()).map(brief), [`presence ${BOB} subscribe`])
    await alice.ok('rosterSet', { peer: BOB, subscription: 'unsubscribed' })
    assert.deepEqual((await bob.drain()).map(brief), [
      `rosterItem ${ALICE} none [Work]`,
      `presence ${ALICE} unsubscribed`,
    ])
    assert.deepEqual(await alice.drain(), [])

    // bob asks again, alice accepts: as bob listed her, both see each other
    await bob.ok('rosterSet', { peer: ALICE, subscription: 'subBoth' })
    await bob.drain()
    assert.deepEqual((await alice.drain()).map(brief), [`presence ${BOB} subscribe`])
    await alice.ok('rosterSet', { peer: BOB, subscription: 'subBoth' }, '<group>Team</group>')
    assert.deepEqual((await alice.drain()).map(brief), [
      `rosterItem ${BOB} both [Team]`,
      `presence ${BOB} away "Back at three"`,
    ])
    assert.deepEqual((await bob.drain()).map(brief), [`rosterItem ${ALICE} both [Work]`])
    const pending = (await alice.ok('rosterList')).filter((e) => e.tag === 'presence')
    assert.deepEqual(pending, [], 'the request is answered')

    // bob stops seeing alice: only his side changes direction
    await bob.ok('rosterSet', { peer: ALICE, subscription: 'unsubscribe' })
    assert.deepEqual((await bob.drain()).map(brief), [`rosterItem ${ALICE} from [Work]`])
    assert.deepEqual((await alice.drain()).map(brief), [`rosterItem ${BOB} to [Team]`])
  })

  it('changes groups, removes entries and refuses malformed requests', async () => {
    const alice = await bound('alice')
    const bob = await bound('bob')
    await alice.ok('rosterSet', { peer: 'tina', subscription: 'update' }, '<group>Board</group>')
    await alice.ok('rosterSet', { peer: BOB, subscription: 'update' })
    assert.deepEqual((await alice.drain()).map(brief), [
      `rosterItem ${TINA} both [Board]`,
      `rosterItem ${BOB} both []`,
    ])
    await alice.ok('rosterSet', { peer: BOB, subscription: 'remove' })
    assert.deepEqual((await alice.drain()).map(brief), [`rosterItem ${BOB} remove []`])
    assert.deepEqual((await bob.drain()).map(brief), [
      `rosterItem ${ALICE} none [Colleagues]`,
      `presence ${ALICE} unavailable`,
    ])

    const failures = [
      [{ subscription: 'subBoth' }, 'peer is required'],
      [{ peer: ALICE, subscription: 'subBoth' }, 'cannot add yourself to the roster'],
      [{ peer: TINA, subscription: 'friends' }, 'unknown subscription mode: friends'],
    ]
    for (const [attrs, error] of failures)
      assert.equal(await alice.fails('rosterSet', attrs), error)
  })
})

describe('signals and messages', () => {
  it('binding sends the roster, the requests and the presence of the contacts again', async () => {
    await server.control.post('chat/subscribe', { from: 'zoe@elsewhere.example', to: 'alice' })
    const messagesOnly = await chatSession('alice')
    await messagesOnly.ok('signalBind', { clientID: 'im-1', readIM: 'yes' })
    assert.deepEqual(await messagesOnly.drain(), [])
    const alice = await chatSession('alice')
    const [answer] = await alice.ok('signalBind', { clientID: 'im-2', presence: 'yes' })
    assert.equal(answer.attrs.clientID, 'im-2')
    assert.deepEqual((await alice.drain()).map(brief), [
      `rosterItem ${BOB} both [Team]`,
      `rosterItem ${TINA} both [Team,Management]`,
      `rosterItem ${NORA} none ask [Friends]`,
      'presence zoe@elsewhere.example subscribe',
      `presence ${BOB} away "Back at three"`,
      `presence ${TINA} busy`,
    ])
  })

  it('fails a binding as told, and refuses one without a client id', async () => {
    const alice = await chatSession('alice')
    await server.control.post('chat/fail-bind', { user: 'alice', count: 2 })
    await server.control.post('chat/fail-bind', { error: 'too many clients' })
    const attrs = { clientID: 'im-1', readIM: 'yes', presence: 'yes' }
    assert.equal(await alice.fails('signalBind', attrs), 'signal binding refused')
    assert.equal(await alice.fails('signalBind', attrs), 'signal binding refused')
    assert.equal(await alice.fails('signalBind', attrs), 'too many clients')
    assert.equal(await alice.fails('signalBind', { readIM: 'yes' }), 'clientID is required')
    assert.equal(await alice.fails('signalBind', attrs), null)
  })

  it('delivers a message to the bound sessions and logs it on both sides', async () => {
    const alice = await bound('alice')
    const bobs = [await bound('bob'), await bound('bob', { readIM: 'yes' })]
    const unbound = await chatSession('bob')
    const before = await read(alice, `private/IM/${BOB}.log`, 0, 1)
    const [answer] = await alice.ok(
      'sendIM',
      { peer: BOB, type: 'chat' },
      '<body>Grüße &amp; 👋</body><html xmlns="http://jabber.org/protocol/xhtml-im">' +
        '<body xmlns="http://www.w3.org/1999/xhtml"><b>Grüße</b></body></html>',
    )
    assert.match(answer.attrs.messageId, /\S/)
    for (const bob of bobs) {
      const [im] = await bob.drain()
      assert.equal(brief(im), `readIM ${ALICE} "Grüße & 👋"`)
      assert.equal(im.attrs.messageId, answer.attrs.messageId)
      assert.equal(im.children[1].tag, 'html')
    }
    assert.deepEqual(await unbound.drain(), [])

    const tail = async (s, file, size) =>
      (await read(s, file, size, 1000)).bytes.toString('utf8').split('\t').slice(1)
    assert.deepEqual(await tail(alice, `private/IM/${BOB}.log`, before.size), ['>', 'Grüße & 👋\n'])
    assert.deepEqual(await tail(bobs[0], `private/IM/${ALICE}.log`, before.size), [
      '<',
      'Grüße & 👋\n',
    ])
  })

  it('delivers chat states without logging them', async () => {
    const alice = await bound('alice')
    const bob = await bound('bob')
    const { size } = await read(alice, `private/IM/${BOB}.log`, 0, 1)
    for (const state of ['composing', 'paused']) {
      await alice.ok(
        'sendIM',
        { peer: BOB },
        `<${state} xmlns="http://jabber.org/protocol/chatstates"/>`,
      )
    }
    assert.deepEqual((await bob.drain()).map(brief), [
      `readIM ${ALICE} composing`,
      `readIM ${ALICE} paused`,
    ])
    assert.equal((await read(alice, `private/IM/${BOB}.log`, 0, 1)).size, size)
  })

  it('keeps messages for a user without a binding until the next one', async () => {
    const alice = await bound('alice')
    const bob = await bound('bob')
    await bob.ok('signalUnbind')
    await alice.ok('sendIM', { peer: BOB }, '<body>while you were away</body>')
    assert.deepEqual(await bob.drain(), [])
    const delayed = await read(bob, 'private/IM/delayed.log')
    assert.match(
      delayed.bytes.toString('utf8'),
      new RegExp(`\t<\t<${ALICE}>while you were away\n$`),
    )
    await bob.ok('signalBind', { clientID: 'im-again', readIM: 'yes' })
    const [im] = await bob.drain()
    assert.equal(brief(im), `readIM ${ALICE} "while you were away"`)
    assert.match(im.children.find((c) => c.tag === 'delay').attrs.stamp, /^\d{8}T\d{6}Z$/)
    await bob.ok('signalBind', { clientID: 'im-third', readIM: 'yes' })
    assert.deepEqual(await bob.drain(), [], 'delivered once')
  })

  it('refuses messages without a peer, to unknown peers and without content', async () => {
    const alice = await bound('alice')
    const failures = [
      [{}, '<body>x</body>', 'peer is required'],
      [{ peer: 'zoe@elsewhere.example' }, '<body>x</body>', 'unknown peer: zoe@elsewhere.example'],
      [{ peer: BOB }, '<body>  </body>', 'empty message'],
    ]
    for (const [attrs, body, error] of failures)
      assert.equal(await alice.fails('sendIM', attrs, body), error)
  })

  it('answers a held poll as soon as a message arrives', async () => {
    const alice = await bound('alice')
    const bob = await bound('bob')
    const waiting = bob.waitFor('readIM')
    const held = async () =>
      (await server.control.get('sessions')).find((s) => s.id === bob.id)?.polling
    while (!(await held())) await new Promise((resolve) => setImmediate(resolve))
    await alice.ok('sendIM', { peer: BOB }, '<body>ping</body>')
    assert.equal(brief((await waiting).element), `readIM ${ALICE} "ping"`)
  })
})

describe('presence', () => {
  it('sends a change to the bound sessions of those who see the user', async () => {
    const alice = await bound('alice') // no echo of her own change
    const bob = await bound('bob')
    const unbound = await chatSession('bob')
    await alice.ok('presenceSet', {}, '<presence>away</presence><status>At lunch</status>')
    await alice.ok('presenceSet', { priority: '5' }, '<presence>offline</presence><status/>')
    assert.deepEqual((await bob.drain()).map(brief), [
      `presence ${ALICE} away "At lunch"`,
      `presence ${ALICE} unavailable`,
    ])
    assert.deepEqual(await alice.drain(), [])
    assert.deepEqual(await unbound.drain(), [])
    const [prefs] = await alice.ok('prefsRead', { name: 'presence' })
    assert.deepEqual(
      prefs.children[0].children.map((c) => [c.attrs.key, c.text]),
      [
        ['presence', 'offline'],
        ['status', ''],
        ['statusHistory', ''],
      ],
    )

    await bob.ok('rosterSet', { peer: ALICE, subscription: 'unsubscribe' })
    await bob.drain()
    await alice.ok('presenceSet', {}, '<presence>online</presence><status/>')
    assert.deepEqual(await bob.drain(), [], 'bob no longer sees alice')
  })

  it('answers getAccountPresence in both forms, with an error for unknown accounts', async () => {
    const alice = await chatSession('alice')
    const ask = (fields) =>
      fetch(`${server.base}/sessionadmin.wzqk`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams(fields),
      })
    const asked = [BOB, TINA, 'zoe@elsewhere.example']
    const fields = {
      session: alice.id,
      op: 'getAccountPresence',
      paramType: 'json',
      param: JSON.stringify(asked),
    }
    const bob = { presence: 'away', status: 'Back at three' }
    const tina = { presence: 'busy', status: '' }
    const unknown = { error: 'unknown account' }
    const forms = [
      ['mixed', { presence: [bob.presence, bob.status] }, tina],
      ['list', { presence: [bob.presence, bob.status] }, { presence: [tina.presence, ''] }],
      ['text', bob, tina],
    ]
    for (const [presenceForm, first, second] of forms) {
      await server.control.post('chat/settings', { presenceForm })
      const r = await ask(fields)
      assert.equal(r.status, 200)
      assert.deepEqual(
        await r.json(),
        { [BOB]: first, [TINA]: second, 'zoe@elsewhere.example': unknown },
        presenceForm,
      )
    }

    const failures = [
      [{ session: 'nope' }, 404, 'unknown session'],
      [{ op: 'getAccountStatus' }, 400, 'unknown operation: getAccountStatus'],
      [{ paramType: 'xml' }, 400, 'paramType must be json'],
      [{ param: '{"a":1}' }, 400, 'param must be a JSON list of addresses'],
      [{ param: 'not json' }, 400, 'param must be a JSON list of addresses'],
    ]
    for (const [change, status, error] of failures) {
      const r = await ask({ ...fields, ...change })
      assert.deepEqual([r.status, (await r.json()).error], [status, error])
    }
    const get = await fetch(`${server.base}/sessionadmin.wzqk?${new URLSearchParams(fields)}`)
    assert.equal(get.status, 405)
  })
})

describe('history logs', () => {
  it('lists private/IM with sizes and times, whichever way the folder is named', async () => {
    const alice = await chatSession('alice')
    // each log's last line, in local time; the listing gives it in universal time
    const compact = (...local) =>
      new Date(...local)
        .toISOString()
        .replace(/[-:]/g, '')
        .replace(/\.\d{3}/, '')
    const expected = [
      [`${BOB}.log`, compact(2026, 0, 5, 12)],
      ['chatgroup-4711.log', compact(2026, 0, 4, 12)],
      ['delayed.log', compact(2026, 0, 3, 12)],
      [`${TINA}.log`, compact(2026, 0, 5, 11)],
      ['uniqtask-planning.log', compact(2026, 0, 2, 12)],
    ]
    const forms = ['private/IM', '/private/IM/', '~alice/private/IM', `~${ALICE}/private/IM`]
    for (const directory of forms) {
      const files = await alice.ok('fileList', { directory })
      assert.equal(files.length, 1)
      const infos = files[0].children.map((e) => e.attrs)
      assert.deepEqual(
        infos.map((i) => [i.fileName, i.timeModified]),
        expected,
        directory,
      )
      for (const info of infos) {
        const { size } = await read(alice, `private/IM/${info.fileName}`, 0, 1)
        assert.equal(Number(info.size), size, info.fileName)
      }
    }
    assert.equal(
      await alice.fails('fileList', { directory: 'private/IM/old' }),
      'unknown directory: private/IM/old',
    )
  })

  it('reads a log by position and limit, in bytes', async () => {
    const alice = await chatSession('alice')
    const file = `private/IM/${BOB}.log`
    const { size, bytes: whole } = await read(alice, file)
    assert.equal(whole.length, size)
    const table = [
      [0, 1, whole.subarray(0, 1)],
      [size - 4000, 4000, whole.subarray(size - 4000)],
      [size - 10, 4000, whole.subarray(size - 10)],
      [size, 1, Buffer.alloc(0)],
      [size + 100, 10, Buffer.alloc(0)],
    ]
    for (const [position, limit, expected] of table) {
      const got = await read(alice, file, position, limit)
      assert.equal(got.size, size)
      assert.ok(got.bytes.equals(expected), `${position}+${limit}`)
    }
    const failures = [
      [{ fileName: `private/IM/${NORA}.log` }, `file not found: private/IM/${NORA}.log`],
      [{ fileName: 'private/IM/' }, 'file not found: private/IM/'],
      [{ fileName: file, position: '-1' }, 'invalid position or limit'],
      [{ fileName: file, limit: 'ten' }, 'invalid position or limit'],
    ]
    for (const [attrs, error] of failures) assert.equal(await alice.fails('fileRead', attrs), error)
    // other paths are the storage's
    const [profile] = await alice.ok('fileRead', { fileName: 'profile.vcf', type: 'vcard' })
    assert.equal(profile.children[0].tag, 'fileData')
  })

  it('holds 10,000 multibyte lines read back in 4000-byte chunks from the end', async () => {
    const alice = await chatSession('alice')
    const file = `private/IM/${BOB}.log`
    const { size } = await read(alice, file, 0, 1)
    const chunks = []
    for (let position = size; position > 0; position -= 4000) {
      const start = Math.max(0, position - 4000)
      chunks.unshift((await read(alice, file, start, position - start)).bytes)
    }
    const lines = Buffer.concat(chunks).toString('utf8').split('\n')
    assert.equal(lines.pop(), '')
    assert.equal(lines.length, 10000)
    assert.deepEqual(lines[0].split('\t'), [
      '20251229T132100',
      '>',
      '1: Guten Morgen! Schon Kaffee gehabt? ☕',
    ])
    assert.deepEqual(lines[9999].split('\t'), ['20260105T120000', '>', '10000: ok'])
    assert.ok(lines.some((l) => l.endsWith('\t"7: Quoted, as the server writes some texts"')))
    assert.ok(
      lines.some((l) => l.split('\t').length === 5),
      'tabs inside a text',
    )
    assert.ok(lines.some((l) => l.includes('日本語')) && lines.some((l) => l.includes('👍')))
    const numbers = lines.map((l) => Number(l.split('\t')[2].replace(/^"/, '').split(':')[0]))
    assert.deepEqual(
      numbers,
      Array.from({ length: 10000 }, (_, i) => i + 1),
    )
  })

  it('has lines longer than a chunk, a group chat naming its senders and delayed.log', async () => {
    const alice = await chatSession('alice')
    const text = async (name) => (await read(alice, `private/IM/${name}`)).bytes.toString('utf8')
    const long = (await text(`${TINA}.log`)).split('\n').map((l) => Buffer.byteLength(l))
    assert.deepEqual(
      long.map((n) => n > 4000),
      [false, true, false, true, false, false],
    )
    const group = (await text('chatgroup-4711.log')).split('\n').map((l) => l.split('\t').slice(1))
    assert.deepEqual(group.slice(0, 4), [
      ['<', `<${BOB}>Hello everyone`],
      ['<', `<${TINA}>Hi! Agenda is in the shared folder`],
      ['>', 'Thanks, reading it now'],
      ['<', `<${BOB}>"See you at ten"`],
    ])
    assert.match(await text('delayed.log'), new RegExp(`^\\d{8}T\\d{6}\t<\t<${BOB}>Are you there`))
  })
})

describe('controls', () => {
  it('inject messages, duplicates and chat states from any address', async () => {
    const alice = await bound('alice')
    const table = [
      [{ from: 'bob', text: 'hello' }, [`readIM ${BOB} "hello"`]],
      [
        { from: BOB, text: 'twice', duplicate: true },
        [`readIM ${BOB} "twice"`, `readIM ${BOB} "twice"`],
      ],
      [{ from: 'tina', state: 'composing' }, [`readIM ${TINA} composing`]],
      [{ from: 'tina', state: 'paused' }, [`readIM ${TINA} paused`]],
      [
        { from: 'zoe@elsewhere.example', text: 'hi from afar' },
        ['readIM zoe@elsewhere.example "hi from afar"'],
      ],
    ]
    for (const [body, expected] of table) {
      await server.control.post('chat/im', { to: 'alice', ...body })
      assert.deepEqual((await alice.drain()).map(brief), expected, JSON.stringify(body))
    }
    const { bytes } = await read(alice, 'private/IM/zoe@elsewhere.example.log')
    assert.match(bytes.toString('utf8'), /^\d{8}T\d{6}\t<\thi from afar\n$/)
    await server.control.post('chat/im', { to: 'alice', from: 'bob', html: '<i>x</i>', text: 'x' })
    const [im] = await alice.drain()
    assert.equal(im.children[1].children[0].children[0].tag, 'i')
  })

  it('inject presence in each form, to everyone who sees the user or to one user', async () => {
    const alice = await bound('alice')
    const table = [
      [{ presence: 'dnd', status: 'Focus' }, { peer: BOB }, ['presence', 'status']],
      [
        { presence: 'xa', status: 'Gone', form: 'attributes' },
        { peer: BOB, presence: 'xa', status: 'Gone' },
        [],
      ],
      [{ presence: 'away', form: 'show' }, { jid: BOB, show: 'away' }, []],
      [{ form: 'bare' }, { peer: BOB }, []],
      [{ type: 'unavailable' }, { peer: BOB, type: 'unavailable' }, []],
    ]
    for (const [body, attrs, children] of table) {
      const { sessions } = await server.control.post('chat/presence', { from: 'bob', ...body })
      assert.equal(sessions, 1)
      const [e] = await alice.drain()
      assert.deepEqual([e.attrs, e.children.map((c) => c.tag)], [attrs, children], body.form)
    }
    const state = await server.control.get('chat/state', { user: 'bob' })
    assert.deepEqual(state.presence, { presence: 'offline', status: '' })

    await server.control.post('chat/presence', { from: 'alice', presence: 'away' })
    assert.deepEqual((await alice.drain()).map(brief), ['prefsModified'], 'another client of hers')
    const [prefs] = await alice.ok('prefsRead', { name: 'presence' })
    assert.equal(prefs.children[0].children[0].text, 'away')

    await server.control.post('chat/presence', { from: 'zoe@elsewhere.example', to: 'alice' })
    assert.deepEqual((await alice.drain()).map(brief), ['presence zoe@elsewhere.example online'])
  })

  it('set roster entries, add subscription requests and read the state', async () => {
    const alice = await bound('alice')
    await server.control.post('chat/rosterItem', {
      user: 'alice',
      peer: 'nora',
      subscription: 'both',
      groups: ['Book club'],
      ask: null,
    })
    await server.control.post('chat/rosterItem', {
      user: 'alice',
      peer: TINA,
      subscription: 'remove',
    })
    await server.control.post('chat/subscribe', { from: 'zoe@elsewhere.example', to: 'alice' })
    await server.control.post('chat/subscribe', { from: 'bob', to: 'alice' }) // bob sees alice
    assert.deepEqual((await alice.drain()).map(brief), [
      `rosterItem ${NORA} both [Book club]`,
      `rosterItem ${TINA} remove []`,
      'presence zoe@elsewhere.example subscribe',
    ])
    const state = await server.control.get('chat/state', { user: 'alice' })
    assert.deepEqual(state.requests, ['zoe@elsewhere.example'])
    assert.deepEqual(
      state.roster.map((e) => e.peer),
      [BOB, NORA],
    )
    assert.deepEqual(
      state.bindings.map((b) => [b.clientID, b.readIM, b.presence]),
      [['im-alice', true, true]],
    )
    const pending = (await alice.ok('rosterList')).filter((e) => e.tag === 'presence')
    assert.deepEqual(pending.map(brief), ['presence zoe@elsewhere.example subscribe'])

    const failures = [
      ['chat/im', { to: 'nobody', text: 'x' }, 'no such user: nobody'],
      ['chat/im', { to: 'alice', from: 'bob' }, 'text or state is required'],
      ['chat/im', { to: 'alice', from: 'bob', state: 'typing' }, /state must be one of/],
      ['chat/presence', { from: 'bob', form: 'xml' }, /form must be one of/],
      [
        'chat/rosterItem',
        { user: 'alice', peer: BOB, subscription: 'friends' },
        /subscription must/,
      ],
      ['chat/settings', { presenceForm: 'json' }, /presenceForm must be one of/],
    ]
    for (const [name, body, error] of failures)
      await assert.rejects(server.control.post(name, body), (err) => {
        const text = JSON.parse(err.message.slice(err.message.indexOf('{'))).error
        return typeof error === 'string' ? text === error : error.test(text)
      })
  })

  it('reset brings back the seeded chat state', async () => {
    const alice = await chatSession('alice')
    await alice.ok('rosterSet', { peer: BOB, subscription: 'remove' })
    await alice.ok('sendIM', { peer: TINA }, '<body>x</body>')
    await server.control.post('reset')
    const state = await server.control.get('chat/state', { user: 'alice' })
    assert.deepEqual(
      state.roster.map((e) => e.peer),
      [BOB, TINA, NORA],
    )
    assert.equal(state.logs.find((l) => l.name === `${TINA}.log`).size, 15194)
  })
})

describe('demo seed', () => {
  let demo
  before(async () => {
    demo = await startServer(['--seed', 'demo'])
  })
  after(() => demo.stop())

  it('has a second user online with history, contacts in two groups and a request', async () => {
    const alice = await signIn(demo, 'alice')
    const items = await alice.ok('rosterList')
    const groups = new Set(items.flatMap((e) => e.children.map((g) => g.text)))
    assert.deepEqual([...groups].sort(), ['Friends', 'Management', 'Team'])
    const bob = items.find((e) => e.attrs.peer === BOB)
    assert.equal(bob.attrs.presence, 'online')
    assert.deepEqual(
      items.filter((e) => e.tag === 'presence').map((e) => [e.attrs.peer, e.attrs.type]),
      [['frank@partner.example', 'subscribe']],
    )
    const [list] = await alice.ok('fileList', { directory: 'private/IM' })
    const log = list.children.find((e) => e.attrs.fileName === `${BOB}.log`).attrs
    const modified = Date.parse(
      log.timeModified.replace(/^(\d{4})(\d\d)(\d\d)T(\d\d)(\d\d)(\d\d)Z$/, '$1-$2-$3T$4:$5:$6Z'),
    )
    assert.ok(Date.now() - modified < 86400000, 'the conversation is recent')
    assert.ok(Number(log.size) > 500000)
  })
})
