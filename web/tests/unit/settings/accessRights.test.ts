import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeInvoke, resetHost, signedIn } from '../protocol/fakeHost'
import { settingsServer, sentOf, type SentRequest, type SettingsServer } from './fakeServer'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient, getVEXMOClient } = await import('@/protocol/client')
const { runHelper, helperParam, HELPER_TIMEOUT_MS } =
  await import('@/services/settings/accessRightsHelper')
const { accessRows, aclUpdateElements, rowsChanged } =
  await import('@/services/settings/accessRows')
const { certificateOf, parseBasicDate } = await import('@/services/settings/certificate')
const { readGrantors, settleSentBoxes, withListed, isListed } =
  await import('@/services/settings/sendAsIdentities')
const { unsubscribe } = await import('@/services/settings/accessRights')

beforeEach(() => {
  resetHost()
  signedIn(initVEXMOClient({ baseUrl: 'http://server.test' }))
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

/** The helper answers each started command with DATA as an asynchronous task event. */
function helperAnswers(server: SettingsServer, data: (command: string) => unknown): void {
  server.answers.set('taskStart', '<VEXMO><taskStart id="$ID" taskRef="t1"/></VEXMO>')
  server.afterAnswer = (request) => {
    if (request.op !== 'taskStart') return
    const param = JSON.parse(/<param>(.*)<\/param>/.exec(request.body)?.[1] ?? '{}') as {
      command: string
    }
    getVEXMOClient().dispatchAsync({
      _tagName: 'taskEvent',
      eventName: 'reportSearchResult',
      _text: JSON.stringify({ type: 'accessRightsData', command: 'other', data: {} }),
    })
    getVEXMOClient().dispatchAsync({
      _tagName: 'taskEvent',
      eventName: 'reportSearchResult',
      _text: JSON.stringify({
        type: 'accessRightsData',
        command: param.command,
        data: data(param.command),
      }),
    })
  }
}

describe('the access-rights helper', () => {
  it('sends the JSON as escaped text and reads the answer of its own command', async () => {
    const server = settingsServer()
    helperAnswers(server, (command) =>
      command === 'getSendAsConfig' ? JSON.stringify({ allowed: ['bob'] }) : { error: 'nope' },
    )
    expect(await runHelper('getSendAsConfig', { note: `<a & "b">` })).toEqual({ allowed: ['bob'] })
    const [start] = sentOf(server, 'taskStart')
    expect(start?.attrs.programName).toBe('accessrights')
    expect(start?.body).toBe(
      '<param>{"sessionid":"S1","command":"getSendAsConfig","note":"&lt;a &amp; \\"b\\"&gt;"}</param>',
    )
    await expect(runHelper('updateSendAs', { allowed: 'x' })).rejects.toThrow('nope')
  })

  it('answers nothing within 30 s: "<command> timeout (30s)"', async () => {
    vi.useFakeTimers()
    const server = settingsServer()
    server.answers.set('taskStart', '<VEXMO><taskStart id="$ID" taskRef="t1"/></VEXMO>')
    const pending = runHelper('getX2AuthStatus')
    const outcome = pending.then(
      () => 'answered',
      (err: Error) => err.message,
    )
    await vi.waitFor(() => expect(sentOf(server, 'taskStart')).toHaveLength(1))
    await vi.advanceTimersByTimeAsync(HELPER_TIMEOUT_MS - 1)
    await vi.advanceTimersByTimeAsync(1)
    expect(await outcome).toBe('getX2AuthStatus timeout (30s)')
  })

  it('escapes only what breaks the element text', () => {
    expect(helperParam({ a: "<'&'>" })).toBe(`<param>{"a":"&lt;'&amp;'&gt;"}</param>`)
  })
})

describe('the access rows', () => {
  const loaded = [
    { pattern: 'bob', rights: 'xj' },
    { pattern: 'carol', rights: 'c' },
    { pattern: 'dave', rights: 'x' },
  ]

  it('one per entry, then the send-as users without one; one empty row for none', () => {
    const rows = accessRows(loaded, ['carol', 'erin'])
    expect(rows.map((r) => [r.user, r.x, r.j, r.c, r.sendAs])).toEqual([
      ['bob', true, true, false, false],
      ['carol', false, false, true, true],
      ['dave', true, false, false, false],
      ['erin', false, false, false, true],
    ])
    expect(accessRows([], [])).toMatchObject([{ user: '', isNew: true }])
    expect(rowsChanged(loaded, ['carol', 'erin'], rows)).toBe(false)
  })

  it('clears removed, renamed and emptied entries; writes the rights as x, j, c', () => {
    const rows = accessRows(loaded, [])
    const [bob, carol] = rows
    if (!bob || !carol) throw new Error('rows missing')
    Object.assign(bob, { x: false, j: false })
    Object.assign(carol, { user: 'carol2', x: true })
    rows.splice(2, 1)
    rows.push({ ...rows[0]!, user: 'f"q<', user_original: '', c: true, j: true, x: true })
    expect(rowsChanged(loaded, [], rows)).toBe(true)
    expect(aclUpdateElements(loaded, rows)).toEqual([
      '<aclElem pattern="bob" mode="clear"/>',
      '<aclElem pattern="carol" mode="clear"/>',
      '<aclElem pattern="dave" mode="clear"/>',
      '<aclElem pattern="carol2">xc</aclElem>',
      '<aclElem pattern="f&quot;q&lt;">xjc</aclElem>',
    ])
  })
})

describe('the certificate status', () => {
  it.each([
    ['20260131T235959Z', Date.UTC(2026, 0, 31, 23, 59, 59)],
    ['20260131T235959', new Date(2026, 0, 31, 23, 59, 59).getTime()],
    ['2026-01-31', null],
  ])('%s reads as %s', (text, ms) => {
    expect(parseBasicDate(text)?.getTime() ?? null).toBe(ms)
  })

  it('nested or flat, with the name parts written out', () => {
    const x509 = {
      _tagName: 'x509',
      _children: [
        {
          _tagName: 'subject',
          _children: [
            { _tagName: 'cn', _text: 'Alice' },
            { _tagName: 'o', _text: 'Example' },
          ],
        },
        { _tagName: 'issuer', _children: [{ _tagName: 'cn', _text: 'Test CA' }] },
        { _tagName: 'validFrom', _text: '20260101T000000Z' },
        { _tagName: 'validTill', _text: '20270101T000000Z' },
      ],
    }
    const expected = {
      exists: true,
      email: 'alice@example.test',
      subject: 'CN=Alice, O=Example',
      issuer: 'CN=Test CA',
      validFrom: new Date(Date.UTC(2026, 0, 1)),
      validTo: new Date(Date.UTC(2027, 0, 1)),
    }
    const nested = [{ _tagName: 'certificate', subject: 'alice@example.test', _children: [x509] }]
    const flat = [{ ...x509, _tagName: 'certificate', subject: 'alice@example.test' }]
    expect(certificateOf(nested)).toEqual(expected)
    expect(certificateOf(flat)).toEqual(expected)
    expect(certificateOf([]).exists).toBe(false)
  })
})

describe('the send-as identities', () => {
  it('reads the grantors, leaving out unreadable entries', () => {
    const text = JSON.stringify([
      { email: ' bob@x.test ', realName: 'Bob', sentBox: 'Sent Items' },
      { realName: 'no address' },
      'junk',
      { email: 'carol@x.test' },
    ])
    expect(readGrantors(text)).toEqual([
      { email: 'bob@x.test', realName: 'Bob', sentBox: 'Sent Items' },
      { email: 'carol@x.test', realName: '', sentBox: '' },
    ])
    expect(readGrantors('{not json')).toEqual([])
  })

  it('adds and takes out addresses of a list without regard to case', () => {
    expect(withListed('a@x, B@x', 'b@X', false)).toBe('a@x')
    expect(withListed('a@x', 'c@x', true)).toBe('a@x,c@x')
    expect(withListed('', 'c@x', true)).toBe('c@x')
    expect(isListed('a@x, B@x', 'b@x')).toBe(true)
  })

  it('moves copies of identities whose Sent box is closed to the own Sent box', async () => {
    const server = settingsServer()
    server.answers.set('taskStart', '<VEXMO><taskStart id="$ID" taskRef="t1"/></VEXMO>')
    const open = { email: 'bob@x.test', realName: 'Bob', sentBox: 'Sent Items' }
    const closed = { email: 'carol@x.test', realName: '', sentBox: 'Gone' }
    let asked = 0
    server.afterAnswer = (request: SentRequest) => {
      if (request.op !== 'taskStart') return
      asked += 1
      const param = JSON.parse(/<param>(.*)<\/param>/.exec(request.body)?.[1] ?? '{}') as {
        grantor: string
      }
      getVEXMOClient().dispatchAsync({
        _tagName: 'taskEvent',
        eventName: 'reportSearchResult',
        _text: JSON.stringify({
          type: 'accessRightsData',
          command: 'checkSentBoxAccess',
          data: { hasAccess: param.grantor === open.email },
        }),
      })
    }
    await settleSentBoxes([open, closed, { email: 'dave@x.test', realName: '', sentBox: '' }])
    expect(asked).toBe(2)
    expect(sentOf(server, 'prefsStore').map((r) => r.body)).toEqual([
      '<ZelvoSendAsUseOwnSent>carol@x.test</ZelvoSendAsUseOwnSent>',
    ])
  })
})

describe('leaving a subscription', () => {
  it('removes a mail folder subscription by its path, escaped', async () => {
    const server = settingsServer()
    await unsubscribe('mail', '~bob/Q&A')
    expect(sentOf(server, 'mailboxSubUpdate').map((r) => r.body)).toEqual([
      '<mailboxSubscription mailbox="~bob/Q&amp;A" mode="remove"/>',
    ])
  })
})
