// The settings side of the test server over its own protocol: preferences recorded as sent, mail
// rules acting on arriving mail, the password and recovery address, the account access list, the
// S/MIME certificate, the "totp" script and the "accessrights" helper.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { codeAt, base32Encode } from '../src/totp.mjs'
import { importPfx } from '../settings/certificates.mjs'
import { PRESET_ABSENT } from '../settings/presetPrefs.mjs'
import { signIn, startServer } from './peer.mjs'

let server
let control
before(async () => {
  server = await startServer()
  control = server.control
})
after(() => server.stop())
beforeEach(() => control.post('reset'))

/** The data elements of an answer, without the plain status of an empty one. */
const data = (elements) => elements.filter((e) => e.tag !== 'response')

const prefsOf = (elements) =>
  Object.fromEntries(elements[0].children.map((c) => [c.tag, c.children.length ? c : c.text]))

describe('preferences', () => {
  it('answers every key of the preset except the ones left out', async () => {
    await control.post('settings/preset', { user: 'bob' })
    const s = await signIn(server, 'bob')
    const prefs = prefsOf(await s.ok('prefsRead'))
    for (const [key, want] of [
      ['DeleteMode', 'Mark'],
      ['SortCol', 'Subject'],
      ['SentBox', 'Sent Items'],
      ['MailNotify', 'YES'],
      ['MuteSounds', 'NO'],
      ['Signature', 'Sam Settings\nExample Test <sam@example.test>'],
    ])
      assert.equal(prefs[key], want, key)
    for (const key of PRESET_ABSENT) assert.equal(prefs[key], undefined, key)
    assert.deepEqual(
      prefs.WorkDays.children.map((d) => d.text),
      ['Mon', 'Tue', 'Wed', 'Thu', 'Sat'],
    )
  })

  it('records each body exactly as sent and reads back what was stored', async () => {
    const s = await signIn(server, 'alice')
    const bodies = [
      ['prefsStore', '<RealName></RealName><Signature>a &lt;b&gt; &amp; &apos;c&apos;</Signature>'],
      ['prefsStore', '<WorkDays/>'],
      ['prefsRead', '<name>RealName</name><name>Signature</name><name>WorkDays</name>'],
    ]
    let last
    for (const [op, body] of bodies) last = await s.ok(op, {}, body)
    const log = await control.get('settings/prefs', { user: 'alice' })
    assert.deepEqual(
      log.map((e) => [e.op, e.body]),
      bodies,
    )
    assert.deepEqual(prefsOf(last), { RealName: '', Signature: "a <b> & 'c'", WorkDays: '' })
  })

  it('records an element without content as an empty body', async () => {
    const s = await signIn(server, 'alice')
    const r = await fetch(s.url('sync'), {
      method: 'POST',
      body: '<VEXMO><prefsRead id="x1"/></VEXMO>',
    })
    assert.match(await r.text(), /<prefs id="x1">.*<RealName>Alice Adams<\/RealName>/)
    const [entry] = await control.get('settings/prefs', { user: 'alice' })
    assert.equal(entry.body, '')
  })
})

const VACATION =
  '<comment>Vacation auto-reply</comment>' +
  '<condition opCode="Current Date" operator="greater than">20260509</condition>' +
  '<condition opCode="Current Date" operator="less than">20260520</condition>' +
  '<condition opCode="Human Generated" operator="---"></condition>'
const REPLY_ONCE =
  '<condition opCode="From" operator="not in">#RepliedAddresses</condition>' +
  '<action opCode="Reply with">Away &amp; back on the 20th</action>' +
  '<action opCode="Remember &apos;From&apos; in">RepliedAddresses</action>'
const REPLY_AND_NOTIFY =
  '<action opCode="Reply with">Away</action>' +
  '<action opCode="Forward to">bob@example.test, boss@elsewhere.example</action>'
const REDIRECT = (keepCopy) =>
  '<comment>Forward incoming mail</comment>' +
  '<action opCode="Forward to">bob@example.test</action>' +
  (keepCopy ? '' : '<action opCode="Discard">---</action>')

const at = (day) => Date.UTC(2026, 4, day, 12)

async function deliver(user, messages, when) {
  const { results } = await control.post('settings/deliver', { user, messages, at: when })
  return results
}

describe('rules', () => {
  it('refuses rules the server would not carry out', async () => {
    const s = await signIn(server, 'alice')
    const cases = [
      [{ type: 'mailOut', name: '#X', priority: '1' }, '', 'unknown rule type: mailOut'],
      [{ type: 'mailIn', priority: '1' }, '', 'a rule name is required'],
      [{ type: 'mailIn', name: '#X', priority: 'high' }, '', 'bad priority: high'],
      [
        { type: 'mailIn', name: '#X', priority: '1' },
        '<condition opCode="Human generated" operator="---"></condition>',
        'unsupported condition: Human generated ---',
      ],
      [
        { type: 'mailIn', name: '#X', priority: '1' },
        '<condition opCode="Current Date" operator="greater than">2026-05-09</condition>',
        'not a date: 2026-05-09',
      ],
      [
        { type: 'mailIn', name: '#X', priority: '1' },
        '<action opCode="Redirect to">bob</action>',
        'unsupported action: Redirect to',
      ],
    ]
    for (const [attrs, body, error] of cases)
      assert.equal(await s.fails('ruleSet', attrs, body), error, error)
    assert.equal(
      await s.fails('ruleRemove', { type: 'mailIn', name: '#Redirect' }),
      'rule not found: #Redirect',
    )
    assert.deepEqual(data(await s.ok('ruleList', { type: 'mailIn' })), [])
  })

  it('lists by priority; a set without a body keeps the rule and changes its priority', async () => {
    const s = await signIn(server, 'alice')
    await s.ok('ruleSet', { type: 'mailIn', name: '#Redirect', priority: '1' }, REDIRECT(false))
    await s.ok(
      'ruleSet',
      { type: 'mailIn', name: '#Vacation', priority: '2' },
      VACATION + REPLY_ONCE,
    )
    await s.ok('ruleSet', { type: 'mailIn', name: '#Vacation', priority: '0' })
    const list = await s.ok('ruleList', { type: 'mailIn' })
    assert.deepEqual(
      list.map((r) => [r.tag, r.attrs.name, r.attrs.priority, r.attrs.comment]),
      [
        ['rule', '#Redirect', '1', 'Forward incoming mail'],
        ['rule', '#Vacation', '0', 'Vacation auto-reply'],
      ],
    )
    assert.deepEqual(list[1].children.map((c) => [c.tag, c.attrs.opCode, c.text]).slice(4), [
      ['action', 'Reply with', 'Away & back on the 20th'],
      ['action', "Remember 'From' in", 'RepliedAddresses'],
    ])
    await s.ok('ruleRemove', { type: 'mailIn', name: '#Redirect' })
    assert.equal((await s.ok('ruleList', { type: 'mailIn' })).length, 1)
  })

  it('answers a human sender once inside the dates and remembers them', async () => {
    const s = await signIn(server, 'alice')
    await s.ok(
      'ruleSet',
      { type: 'mailIn', name: '#Vacation', priority: '2' },
      VACATION + REPLY_ONCE,
    )
    const carol = { from: 'Carol Chen <carol@example.test>', subject: 'Lunch?' }
    const cases = [
      ['before the start day', carol, at(9), false],
      ['on the start day', carol, at(10), true],
      ['the same sender again', carol, at(11), false],
      [
        'an automatic message',
        { ...carol, from: 'dan@example.test', headers: { 'Auto-Submitted': 'auto-generated' } },
        at(11),
        false,
      ],
      [
        'a list message',
        { from: 'list@example.test', headers: { Precedence: 'bulk' } },
        at(11),
        false,
      ],
      ['on the end day', { from: 'erin@example.test' }, at(20), false],
      ['the day before the end', { from: 'bob@example.test', subject: 'Plan' }, at(19), true],
    ]
    for (const [what, message, when, replied] of cases) {
      const [result] = await deliver('alice', [message], when)
      assert.equal(result.sent.length, replied ? 1 : 0, what)
      assert.ok(result.uid > 0, what)
    }
    const sent = await control.get('settings/sent', { user: 'alice' })
    assert.deepEqual(
      sent.map((e) => [e.kind, e.to, e.subject, e.delivered]),
      [
        ['reply', ['carol@example.test'], 'Re: Lunch?', []],
        ['reply', ['bob@example.test'], 'Re: Plan', ['bob']],
      ],
    )
    assert.match(
      sent[0].mime,
      /\r\nAuto-Submitted: auto-replied\r\n[\s\S]*\r\n\r\nAway & back on the 20th$/,
    )
    const account = await control.get('settings/account', { user: 'alice' })
    assert.deepEqual(account.lists.RepliedAddresses, ['carol@example.test', 'bob@example.test'])
  })

  it('with notification replies to every message and forwards it, remembering no one', async () => {
    const s = await signIn(server, 'alice')
    await s.ok(
      'ruleSet',
      { type: 'mailIn', name: '#Vacation', priority: '2' },
      VACATION + REPLY_AND_NOTIFY,
    )
    for (let i = 0; i < 2; i += 1) await deliver('alice', [{ from: 'carol@example.test' }], at(12))
    const sent = await control.get('settings/sent', { user: 'alice' })
    assert.deepEqual(
      sent.map((e) => [e.kind, e.to.join(' ')]),
      [
        ['reply', 'carol@example.test'],
        ['forward', 'bob@example.test boss@elsewhere.example'],
        ['reply', 'carol@example.test'],
        ['forward', 'bob@example.test boss@elsewhere.example'],
      ],
    )
    assert.match(
      sent[1].mime,
      /^Resent-From: alice@example.test\r\nResent-To: bob@example.test, boss/,
    )
    assert.deepEqual((await control.get('settings/account', { user: 'alice' })).lists, {})
  })

  it('redirects: without keeping a copy the message never reaches INBOX', async () => {
    const s = await signIn(server, 'alice')
    for (const [keepCopy, stored] of [
      [false, false],
      [true, true],
    ]) {
      await s.ok(
        'ruleSet',
        { type: 'mailIn', name: '#Redirect', priority: '1' },
        REDIRECT(keepCopy),
      )
      const before = (await control.get('mail/state', { user: 'bob' })).messages.length
      const [r] = await deliver('alice', [{ from: 'carol@example.test', subject: 'Invoice' }])
      assert.equal(r.uid !== null, stored)
      assert.deepEqual(r.rules, ['#Redirect'])
      const bob = (await control.get('mail/state', { user: 'bob' })).messages
      assert.equal(bob.length, before + 1)
      assert.equal(bob.at(-1).subject, 'Invoice')
    }
    await s.ok('ruleSet', { type: 'mailIn', name: '#Redirect', priority: '0' })
    const [r] = await deliver('alice', [{ from: 'carol@example.test' }])
    assert.deepEqual([r.rules, r.sent], [[], []])
  })
})

describe('password and recovery address', () => {
  it('checks the old password; sign-in then takes only the new one', async () => {
    const s = await signIn(server, 'alice')
    const cases = [
      [{ oldPassword: 'wrong', newPassword: 'n3w' }, 'incorrect password'],
      [{ oldPassword: 'alice-secret', newPassword: '' }, 'the new password is empty'],
      [{ oldPassword: 'alice-secret' }, 'nothing to change'],
      [
        { oldPassword: 'alice-secret', recoveryEmail: 'not mail' },
        'not an e-mail address: not mail',
      ],
    ]
    for (const [attrs, error] of cases) assert.equal(await s.fails('passwordModify', attrs), error)
    await s.ok('passwordModify', { oldPassword: 'alice-secret', newPassword: 'n3w-secret' })
    await assert.rejects(signIn(server, 'alice', 'alice-secret'))
    const again = await signIn(server, 'alice', 'n3w-secret')
    await again.ok('passwordModify', {
      oldPassword: 'n3w-secret',
      recoveryEmail: 'a@elsewhere.example',
    })
    const [prefs] = await again.ok('prefsRead', {}, '<name>RecoverPassword</name>')
    assert.deepEqual(
      prefs.children.map((c) => [c.tag, c.text]),
      [['RecoverPassword', 'a@elsewhere.example']],
    )
    assert.equal((await control.get('settings/account', { user: 'alice' })).password, 'n3w-secret')
  })
})

describe('account access list', () => {
  it('sets, lists and clears entries; a bad entry changes nothing', async () => {
    const s = await signIn(server, 'alice')
    const list = async () =>
      (await s.ok('accountACLList'))[0].children.map((c) => [c.tag, c.attrs.pattern, c.text])
    await s.ok(
      'accountACLUpdate',
      {},
      '<aclElem pattern="bob">xj</aclElem><aclElem pattern="tina">c</aclElem>',
    )
    assert.deepEqual(await list(), [
      ['aclElem', 'bob', 'xj'],
      ['aclElem', 'tina', 'c'],
    ])
    const cases = [
      [
        '<aclElem pattern="bob" mode="clear"/><aclElem pattern="nora">xq</aclElem>',
        'unknown access right: q',
      ],
      ['<aclElem pattern="bob" mode="drop"/>', 'unknown mode: drop'],
      ['<aclElem>x</aclElem>', 'bad pattern: '],
    ]
    for (const [body, error] of cases)
      assert.equal(await s.fails('accountACLUpdate', {}, body), error)
    await s.ok(
      'accountACLUpdate',
      {},
      '<aclElem pattern="bob" mode="clear"/><aclElem pattern="tina">xjc</aclElem>',
    )
    assert.deepEqual(await list(), [['aclElem', 'tina', 'xjc']])
  })
})

const certificateOf = (elements) => {
  const [c] = elements
  const d = c.children.find((x) => x.tag === 'x509') ?? c
  const part = (tag) =>
    Object.fromEntries(d.children.find((x) => x.tag === tag).children.map((p) => [p.tag, p.text]))
  const text = (tag) => d.children.find((x) => x.tag === tag).text
  return {
    tag: c.tag,
    email: c.attrs.subject,
    subject: part('subject'),
    validFrom: text('validFrom'),
    validTill: text('validTill'),
  }
}

describe('S/MIME certificate', () => {
  it('answers the status in each form, with the address and basic UTC dates', async () => {
    const s = await signIn(server, 'alice')
    for (const form of ['nested', 'flat', 'x509']) {
      await control.post('settings/smime', { user: 'alice', form })
      const c = certificateOf(await s.ok('SMIMEGet', { type: 'certificate' }))
      assert.equal(c.tag, form === 'x509' ? 'x509' : 'certificate', form)
      assert.equal(c.email, 'alice@example.test')
      assert.equal(c.subject.CN, 'Alice Adams')
      assert.match(c.validFrom, /^\d{8}T\d{6}Z$/)
      assert.ok(c.validTill > c.validFrom)
    }
    const bob = await signIn(server, 'bob')
    assert.deepEqual(data(await bob.ok('SMIMEGet', { type: 'certificate' })), [])
    assert.equal(await bob.fails('SMIMEUnlock', { password: 'x' }), 'no certificate')
  })

  it('unlocks per session; the key password changes and the export need the unlock', async () => {
    const s = await signIn(server, 'alice')
    const pfx = (password) =>
      fetch(s.url(`CertAndKey.pfx?PFXPassword=${encodeURIComponent(password)}`))
    const locked = await pfx('export-pw')
    assert.deepEqual([locked.status, await locked.text()], [403, 'no active private key'])
    assert.equal(await s.fails('SMIMEModifyPassword', { password: 'p2' }), 'no active private key')
    assert.equal(await s.fails('SMIMEUnlock', { password: 'nope' }), 'wrong password')
    await s.ok('SMIMEUnlock', { password: 'smime-secret' })
    assert.equal((await pfx('')).status, 400)
    const file = await pfx('export pw&1')
    assert.equal(file.status, 200)
    assert.match(file.headers.get('content-disposition'), /filename="CertAndKey.pfx"/)
    const { cert } = importPfx(Buffer.from(await file.arrayBuffer()), 'export pw&1')
    assert.match(cert, /BEGIN CERTIFICATE/)
    await s.ok('SMIMEModifyPassword', { password: 'p2' })
    await s.ok('SMIMELock')
    assert.equal((await pfx('x')).status, 403)
    assert.equal(await s.fails('SMIMEUnlock', { password: 'smime-secret' }), 'wrong password')
    await s.ok('SMIMEUnlock', { password: 'p2' })
  })

  it('imports a PFX file with its own password, and generates a new certificate', async () => {
    const alice = await signIn(server, 'alice')
    await alice.ok('SMIMEUnlock', { password: 'smime-secret' })
    const bytes = Buffer.from(
      await (await fetch(alice.url('CertAndKey.pfx?PFXPassword=file-pw'))).arrayBuffer(),
    )
    const bob = await signIn(server, 'bob')
    const add = (attrs, base64 = bytes.toString('base64')) =>
      bob.request('SMIMESet', { mode: 'add', ...attrs }, `<PFX><base64>${base64}</base64></PFX>`)
    const cases = [
      [
        { password: 'store', filePassword: 'wrong' },
        undefined,
        'cannot read the PFX file: wrong password or not a PFX file',
      ],
      [{ filePassword: 'file-pw' }, undefined, 'a storage password is required'],
      [{ password: 'store', filePassword: 'file-pw' }, '', 'a PFX file in base64 is required'],
    ]
    for (const [attrs, base64, error] of cases)
      assert.equal((await add(attrs, base64)).error, error)
    assert.equal((await add({ password: 'store', filePassword: 'file-pw' })).error, null)
    assert.equal(
      certificateOf(await bob.ok('SMIMEGet', { type: 'certificate' })).email,
      'alice@example.test',
    )
    await bob.ok('SMIMEUnlock', { password: 'store' })

    await bob.ok('SMIMESet', { mode: 'new', password: 'fresh' })
    assert.equal(
      certificateOf(await bob.ok('SMIMEGet', { type: 'certificate' })).email,
      'bob@example.test',
    )
    assert.equal(await bob.fails('SMIMEModifyPassword', { password: 'x' }), 'no active private key')
    await bob.ok('SMIMEUnlock', { password: 'fresh' })
    assert.equal(
      await bob.fails('SMIMESet', { mode: 'renew', password: 'x' }),
      'unknown mode: renew',
    )
  })
})

const totpScript = async (s, op) => {
  const [b] = await s.ok('runScript', { fileName: 'totp' }, `<subKey key="op">${op}</subKey>`)
  assert.equal(b.tag, 'base64')
  return Buffer.from(b.text, 'base64')
}

describe('authenticator script', () => {
  it('makes a secret beyond ASCII whose codes sign-in accepts once enforced', async () => {
    const s = await signIn(server, 'alice')
    assert.equal(
      await s.fails('runScript', { fileName: 'totp' }, '<subKey key="op">getRawPwd</subKey>'),
      'TOTP is not set up',
    )
    const qr = await totpScript(s, 'genQRCode')
    assert.equal(qr.subarray(1, 4).toString(), 'PNG')
    const raw = await totpScript(s, 'getRawPwd')
    assert.ok(raw.some((b) => b >= 0x80))
    const text = new TextDecoder('utf-8', { fatal: true }).decode(raw)
    assert.deepEqual(await totpScript(s, 'getRawPwd'), raw)
    assert.equal((await totpScript(s, 'genQRCode')).equals(qr), true)
    const [prefs] = await s.ok('prefsRead', {}, '<name>TOTP</name>')
    assert.notEqual(prefs.children.find((c) => c.tag === 'TOTP')?.text ?? '', '')

    const secret = base32Encode(Buffer.from(text, 'utf8'))
    await helper(s, 'setX2Auth', { enabled: 'YES' })
    const next = await signIn(server, 'alice')
    assert.equal(await next.fails('prefsRead'), 'Second factor required')
    assert.equal(
      await next.fails('x2AuthComplete', {}, codeAt(secret, Date.now() + 60000)),
      'The verification code does not match',
    )
    await next.ok('x2AuthComplete', {}, codeAt(secret, Date.now()))
    await next.ok('prefsRead')
    for (const [bad, error] of [
      ['<subKey key="op">other</subKey>', 'unknown op: other'],
      ['<subKey key="op">constructor</subKey>', 'unknown op: constructor'],
    ])
      assert.equal(await s.fails('runScript', { fileName: 'totp' }, bad), error)
    assert.equal(await s.fails('runScript', { fileName: 'vacation' }), 'unknown script: vacation')
  })

  it('refuses to clear an enforced authenticator until enforcement is off', async () => {
    const tina = await signIn(server, 'tina')
    const { code } = await control.get('totp', { user: 'tina' })
    await tina.ok('x2AuthComplete', {}, code)
    assert.deepEqual(await helper(tina, 'getX2AuthStatus'), { enforced: true })
    assert.equal(
      await tina.fails('prefsStore', {}, '<TOTP/>'),
      'the second factor is enforced: turn enforcement off first',
    )
    assert.deepEqual(await helper(tina, 'setX2Auth', { enabled: 'NO' }), { success: true })
    await tina.ok('prefsStore', {}, '<TOTP/>')
    assert.deepEqual(await helper(tina, 'setX2Auth', { enabled: 'YES' }), {
      error: 'TOTP is not set up',
    })
    const bodies = (await control.get('settings/prefs', { user: 'tina' })).map((e) => e.body)
    assert.deepEqual(bodies, ['<TOTP/>', '<TOTP/>'])
  })
})

/** Runs one helper command; answers its result's data. */
async function helper(s, command, args = {}) {
  const ref = await startHelper(s, command, args)
  for (;;) {
    const { element } = await s.waitFor('taskEvent')
    if (element.attrs.taskRef !== ref) continue
    assert.equal(element.attrs.eventName, 'reportSearchResult')
    const payload = JSON.parse(element.text)
    assert.deepEqual([payload.type, payload.command], ['accessRightsData', command])
    return payload.data
  }
}

async function startHelper(s, command, args = {}) {
  const param = JSON.stringify({ sessionid: s.id, command, ...args })
  const [started] = await s.ok(
    'taskStart',
    { programName: 'accessrights' },
    `<param>${param.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</param>`,
  )
  return started.attrs.taskRef
}

describe('access-rights helper', () => {
  it('reports shares both ways and revokes one once', async () => {
    const alice = await signIn(server, 'alice')
    await alice.ok('accountACLUpdate', {}, '<aclElem pattern="bob">x</aclElem>')
    assert.deepEqual(await helper(alice, 'getMyShares'), {
      mailboxShares: [
        { mailbox: 'Projects', sharedWith: [{ identity: 'bob', rights: 'lrswipkxte' }] },
      ],
      fileShares: [{ path: '/public/plan.txt', sharedWith: [{ identity: 'bob', rights: 'r' }] }],
      accountACL: [{ pattern: 'bob', rights: 'x' }],
    })
    const withMe = await helper(alice, 'getSharedWithMe')
    assert.deepEqual(withMe.mailSubscriptions[0], {
      owner: 'bob',
      path: '~bob/Shared',
      folder: 'Shared',
    })
    assert.deepEqual(withMe.fileSubscriptions, [
      { owner: 'bob', path: '~bob/public/notes.txt', folder: '/public/notes.txt' },
    ])
    const revoke = { type: 'mailbox', target: 'Projects', identity: 'bob' }
    assert.deepEqual(await helper(alice, 'revokeAccess', revoke), { success: true })
    assert.deepEqual(await helper(alice, 'revokeAccess', revoke), { error: 'no such share' })
    assert.deepEqual(await helper(alice, 'revokeAccess', { ...revoke, type: 'calendar' }), {
      error: 'unknown share type: calendar',
    })
    assert.deepEqual((await helper(alice, 'getMyShares')).mailboxShares, [])
  })

  it('keeps the grantee’s send-as identities and Sent box access with the grantor’s list', async () => {
    const bob = await signIn(server, 'bob')
    const alice = await signIn(server, 'alice')
    const grantors = async () => {
      const [prefs] = await alice.ok('prefsRead', {}, '<name>ZelvoSendAsGrantors</name>')
      return JSON.parse(prefs.children[0]?.text ?? '[]')
    }
    const access = () =>
      helper(alice, 'checkSentBoxAccess', { grantor: 'bob@example.test', sentBox: 'Sent Items' })
    assert.deepEqual(await helper(bob, 'updateSendAs', { allowed: 'alice, nobody' }), {
      error: 'unknown user: nobody',
    })
    assert.deepEqual(await helper(bob, 'updateSendAs', { allowed: 'bob' }), {
      error: 'an account cannot send as itself',
    })
    assert.deepEqual(await helper(bob, 'updateSendAs', { allowed: 'alice@example.test,tina' }), {
      success: true,
    })
    assert.deepEqual(await helper(bob, 'getSendAsConfig'), { allowed: ['alice', 'tina'] })
    assert.deepEqual(await grantors(), [
      { email: 'bob@example.test', realName: 'Bob Brown', sentBox: 'Sent Items' },
    ])
    assert.equal((await alice.waitFor('prefsModified')).element.tag, 'prefsModified')
    assert.deepEqual(await access(), { hasAccess: true })
    assert.deepEqual(
      await helper(alice, 'checkSentBoxAccess', { grantor: 'bob', sentBox: 'Gone' }),
      { hasAccess: false },
    )
    await helper(bob, 'updateSendAs', { allowed: 'tina' })
    assert.deepEqual(await grantors(), [])
    assert.deepEqual(await access(), { hasAccess: false })
  })

  it('is missing, silent, or answers its data as text as the control says', async () => {
    const s = await signIn(server, 'alice')
    await control.post('settings/accessrights', { mode: 'missing' })
    assert.equal(
      (await s.request('taskStart', { programName: 'accessrights' }, '<param>{}</param>')).error,
      'unknown program: accessrights',
    )
    await control.post('settings/accessrights', { mode: 'silent' })
    const silent = await startHelper(s, 'getSendAsConfig')
    await control.post('settings/accessrights', { mode: 'normal', dataForm: 'text' })
    const answered = await startHelper(s, 'getSendAsConfig')
    const { element } = await s.waitFor('taskEvent')
    assert.notEqual(silent, answered)
    assert.equal(element.attrs.taskRef, answered)
    assert.equal(JSON.parse(element.text).data, '{"allowed":[]}')
    const { log } = await control.get('settings/accessrights')
    assert.deepEqual(
      log.map((e) => e.command),
      ['getSendAsConfig', 'getSendAsConfig'],
    )
    const other = JSON.stringify({ sessionid: 'someone-else', command: 'getSendAsConfig' })
    await s.ok('taskStart', { programName: 'accessrights' }, `<param>${other}</param>`)
    const wrong = await s.waitFor('taskEvent')
    assert.deepEqual(
      JSON.parse(wrong.element.text).data,
      '{"error":"the session id does not match"}',
    )
  })
})

describe('demo seed', () => {
  it('gives alice a vacation, a delegate, a grantor, signatures and a certificate', async () => {
    const demo = await startServer(['--seed', 'demo'])
    try {
      const s = await signIn(demo, 'alice')
      const prefs = prefsOf(await s.ok('prefsRead'))
      assert.equal(JSON.parse(prefs.ZelvoSignatures).length, 2)
      assert.equal(JSON.parse(prefs.ZelvoSendAsGrantors)[0].email, 'bob@example.test')
      assert.equal(prefs.FakeVacationMessage, 'YES')
      const [vacation] = await s.ok('ruleList', { type: 'mailIn' })
      assert.equal(vacation.attrs.name, '#Vacation')
      const [acl] = await s.ok('accountACLList')
      assert.deepEqual(
        acl.children.map((c) => [c.attrs.pattern, c.text]),
        [['bob', 'xj']],
      )
      assert.equal(
        certificateOf(await s.ok('SMIMEGet', { type: 'certificate' })).email,
        'alice@example.test',
      )
      const { results } = await demo.control.post('settings/deliver', {
        user: 'alice',
        messages: [{ from: 'carol@example.test', subject: 'Hi' }],
      })
      assert.equal(results[0].sent[0].kind, 'reply')
    } finally {
      await demo.stop()
    }
  })
})
