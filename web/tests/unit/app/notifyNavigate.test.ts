import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { handleNotifyNavigate, parseNoticeRoute } from '@/app/notifyNavigate'
import {
  registerNotifyImapTarget,
  registerNotifyMailTarget,
  type NotifyImapTarget,
  type NotifyMailTarget,
} from '@/services/notify/notifyTargets'

const view = { render: () => null }

function makeRouter(): Router {
  return createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/chat', '/login'].map((path) => ({ path, component: view })),
  })
}

let calls: string[]
let active: { account: string | null; mailbox: string | null; imapMode: boolean }

function fakeTargets(): { mail: NotifyMailTarget; imap: NotifyImapTarget } {
  const mail: NotifyMailTarget = {
    selectMessage: (folder, uid) => calls.push(`mail.selectMessage ${folder} ${uid}`),
    setCurrentFolder: (folder) => void calls.push(`mail.setCurrentFolder ${folder}`),
    clearSelection: () => void calls.push('mail.clearSelection'),
    selectFolder: (folder) => calls.push(`mail.selectFolder ${folder}`),
  }
  const imap: NotifyImapTarget = {
    activeAccountId: () => active.account,
    activeMailbox: () => active.mailbox,
    selectAccount: (id) => calls.push(`imap.selectAccount ${id}`),
    selectMailbox: (mailbox) => calls.push(`imap.selectMailbox ${mailbox}`),
    refreshMailbox: () => calls.push('imap.refreshMailbox'),
    isImapMode: () => active.imapMode,
    exitImapMode: () => calls.push('imap.exitImapMode'),
  }
  return { mail, imap }
}

beforeEach(() => {
  calls = []
  active = { account: null, mailbox: null, imapMode: false }
  const { mail, imap } = fakeTargets()
  registerNotifyMailTarget(mail)
  registerNotifyImapTarget(imap)
})

afterEach(() => {
  registerNotifyMailTarget(null)
  registerNotifyImapTarget(null)
})

const imapFolder = '__imap__/acc1/INBOX/Sub'
const imapRoute = `/?folder=${encodeURIComponent(imapFolder)}&uid=42`

describe('notify_navigate', () => {
  it.each([
    {
      what: 'an IMAP message of another account',
      payload: imapRoute,
      active: { account: 'acc0', mailbox: 'INBOX', imapMode: true },
      calls: [
        `mail.selectMessage ${imapFolder} 42`,
        'imap.selectAccount acc1',
        'imap.selectMailbox INBOX/Sub',
        `mail.setCurrentFolder ${imapFolder}`,
        'mail.clearSelection',
        `mail.selectMessage ${imapFolder} 42`,
      ],
      path: '/',
      query: { folder: imapFolder, uid: '42' },
    },
    {
      what: 'an IMAP message of the active mailbox',
      payload: imapRoute,
      active: { account: 'acc1', mailbox: 'INBOX/Sub', imapMode: true },
      calls: [
        `mail.selectMessage ${imapFolder} 42`,
        'imap.refreshMailbox',
        `mail.setCurrentFolder ${imapFolder}`,
        'mail.clearSelection',
        `mail.selectMessage ${imapFolder} 42`,
      ],
      path: '/',
      query: { folder: imapFolder, uid: '42' },
    },
    {
      what: 'an IMAP account without a mailbox',
      payload: '/?folder=__imap__%2Facc2',
      active: { account: 'acc2', mailbox: 'Sent', imapMode: true },
      calls: ['imap.selectMailbox INBOX'],
      path: '/',
      query: { folder: '__imap__/acc2' },
    },
    {
      what: 'a server folder while in IMAP mode',
      payload: '/?folder=Shared%20Work&uid=7',
      active: { account: 'acc1', mailbox: 'INBOX', imapMode: true },
      calls: [
        'mail.selectMessage Shared Work 7',
        'imap.exitImapMode',
        'mail.selectFolder Shared Work',
      ],
      path: '/',
      query: { folder: 'Shared Work', uid: '7' },
    },
    {
      what: 'a chat notice',
      payload: '/chat?peer=ann%40example.com&&flag',
      active: { account: null, mailbox: null, imapMode: false },
      calls: [],
      path: '/chat',
      query: { peer: 'ann@example.com', flag: '' },
    },
  ])('$what', async (c) => {
    active = c.active
    const router = makeRouter()
    await handleNotifyNavigate(router, c.payload)
    expect(calls).toEqual(c.calls)
    expect(router.currentRoute.value.path).toBe(c.path)
    expect(router.currentRoute.value.query).toEqual(c.query)
  })

  it.each([[{ route: '/chat' }], [''], [null], [42]])('ignores the payload %o', async (payload) => {
    const router = makeRouter()
    const push = vi.spyOn(router, 'push')
    await handleNotifyNavigate(router, payload)
    expect(push).not.toHaveBeenCalled()
    expect(calls).toEqual([])
  })

  it('logs a failed IMAP switch and still navigates', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { mail, imap } = fakeTargets()
    const failure = new Error('account gone')
    registerNotifyImapTarget({ ...imap, selectAccount: () => Promise.reject(failure) })
    registerNotifyMailTarget({ ...mail, selectMessage: () => Promise.reject(new Error('no msg')) })
    const router = makeRouter()
    await handleNotifyNavigate(router, imapRoute)
    expect(warn).toHaveBeenCalledWith('[notify] imap switch failed:', failure)
    expect(router.currentRoute.value.query.uid).toBe('42')
    warn.mockRestore()
  })

  it('navigates when no mail module has registered yet', async () => {
    registerNotifyMailTarget(null)
    registerNotifyImapTarget(null)
    const router = makeRouter()
    await handleNotifyNavigate(router, imapRoute)
    expect(router.currentRoute.value.query).toEqual({ folder: imapFolder, uid: '42' })
  })

  it('keeps a malformed escape as written', () => {
    expect(parseNoticeRoute('/?folder=100%&a=b=c')).toEqual({
      path: '/',
      query: { folder: '100%', a: 'b=c' },
    })
  })
})
