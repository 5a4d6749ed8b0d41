import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, resetHost, signedIn, xml } from '../protocol/fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { nativePathIn } = await import('@/protocol/nativePathGuard')
const { removeServerLeftovers } = await import('@/services/caldav/serverLeftovers')

function client() {
  const c = initVEXMOClient({ baseUrl: 'http://server.test/' })
  signedIn(c)
  return c
}

beforeEach(() => resetHost())
afterEach(() => vi.unstubAllGlobals())

describe('the native-folder guard', () => {
  it.each([
    [{ mailbox: '__caldav__/acc/https://dav/cal/' }, '__caldav__/acc/https://dav/cal/'],
    [{ folder: '__carddav__/acc/aGk-MM-1' }, '__carddav__/acc/aGk-MM-1'],
    [{ mailbox: 'Calendar', targetMailbox: '__caldav__/a/b' }, '__caldav__/a/b'],
    [{ calendar: '__imap__/acc/INBOX' }, '__imap__/acc/INBOX'],
    [{ newMailbox: '__local__/Archive' }, '__local__/Archive'],
    [{ mailbox: 'Calendar/__caldav__/x', folder: 'INBOX-MM-1' }, null],
    [{ filter: '*', count: 5 }, null],
    [{ body: '__caldav__/in a body is content' }, null],
  ])('%j names %s', (attributes, named) => {
    expect(nativePathIn(attributes)).toBe(named)
  })

  it('refuses such a request before anything is sent', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await expect(
      client().request('calendarPublish', { mailbox: 'Calendar', calendar: '__caldav__/a/c' }),
    ).rejects.toMatchObject({
      kind: 'refused',
      message: 'External-account path blocked from VEXMO (__caldav__/a/c)',
    })
    expect(f.requests).toHaveLength(0)
    expect(warn).toHaveBeenCalledWith('[VEXMO guard] Blocked', 'calendarPublish', '__caldav__/a/c')
    warn.mockRestore()
  })
})

describe('the removal of pseudo-folders left on the server', () => {
  it('lists each prefix at three depths and removes each leftover once, closing it when in use', async () => {
    const sent: string[] = []
    const inUse = new Set(['__carddav__/acc/Ym9vaw'])
    const f = fakeFetch((_url, init) => {
      const body = String(init.body)
      const op = /<VEXMO><(\w+)/.exec(body)![1]!
      const id = /id="(req_\d+)"/.exec(body)![1]
      sent.push(body.replace(/ id="req_\d+"/, ''))
      const ok = (...names: string[]) =>
        xml(`<VEXMO>${names.map((n) => `<mailbox id="${id}" mailbox="${n}"/>`).join('')}</VEXMO>`)
      if (op === 'mailboxList') {
        if (body.includes('filter="__caldav__/%/%"')) {
          return ok('__caldav__/acc/cal', 'Calendar')
        }
        if (
          body.includes('filter="__carddav__/%/%"') ||
          body.includes('filter="__caldav__/%/%/%"')
        ) {
          return ok('__carddav__/acc/Ym9vaw', '__caldav__/acc/cal')
        }
        return ok()
      }
      const mailbox = /mailbox="([^"]+)"/.exec(body)?.[1] ?? ''
      if (op === 'mailboxRemove' && inUse.has(mailbox)) {
        inUse.delete(mailbox)
        return xml('<VEXMO><response errorText="mailbox is in use"></response></VEXMO>')
      }
      return ok()
    })
    vi.stubGlobal('fetch', f.fetch)
    vi.spyOn(console, 'debug').mockImplementation(() => undefined)
    await removeServerLeftovers(client())
    const lists = sent.filter((b) => b.includes('<mailboxList'))
    expect(lists).toHaveLength(6)
    expect(sent.filter((b) => !b.includes('<mailboxList'))).toEqual([
      '<VEXMO><mailboxRemove mailbox="__caldav__/acc/cal" children="yes"></mailboxRemove></VEXMO>',
      '<VEXMO><mailboxRemove mailbox="__carddav__/acc/Ym9vaw" children="yes"></mailboxRemove></VEXMO>',
      '<VEXMO><folderClose folder="__carddav__/acc/Ym9vaw-MM-1"></folderClose></VEXMO>',
      '<VEXMO><folderClose folder="__carddav__/acc/Ym9vaw-MM-2"></folderClose></VEXMO>',
      '<VEXMO><folderClose folder="__carddav__/acc/Ym9vaw-CM-0"></folderClose></VEXMO>',
      '<VEXMO><folderClose folder="__carddav__/acc/Ym9vaw"></folderClose></VEXMO>',
      '<VEXMO><mailboxRemove mailbox="__carddav__/acc/Ym9vaw" children="yes"></mailboxRemove></VEXMO>',
    ])
  })
})
