// The mail cache in Chromium against the groupware test server: what a folder load brings into the
// cache, the hub's paged sync rows, and when the cache file is written.
import { describe, expect, it } from 'vitest'
import { mailSession, until, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mail/cacheSyncDriver.ts' })
const { control } = session
const DAY = 86_400_000

interface Loaded {
  cacheMode: boolean
  cachedEmailCount: number
  cached: number
  oldest: number
}

interface Hub {
  done: { mailbox: string; rowsSent: number; totalMissing: number }[]
  rows: Record<string, number>
  enriching: boolean
}

const lastSeq = async () => (await control.log()).at(-1)?.seq ?? 0

async function requestsSince(since: number, test: (path: string, ops: string[]) => boolean) {
  return (await control.log()).filter((e) => e.seq > since && test(e.path, e.ops))
}

/** The folder handle a request body's `mailboxSync` pages. */
const syncedFolder = (body: string) => /<mailboxSync\b[^>]*\sfolder="([^"]*)"/.exec(body)?.[1]

/** Signs in with the desktop cache; `fresh` first empties the profile's hub sync rows. */
async function signedIn(fresh: boolean): Promise<MailPage> {
  const p = await session.open()
  if (fresh) await p.call('forgetSyncRows')
  const url = session.vexmo.info.HTTP_URL
  await p.call('signIn', url, 'alice', session.password('alice'), true, session.scripts)
  return p
}

/** Waits until the hub's sync of INBOX ended and nothing is left to enrich. */
const hubSettled = (p: MailPage) =>
  until(async () => {
    const s = await p.call<Hub>('hubState')
    return s.done.some((d) => d.mailbox === 'INBOX') && !s.enriching && s
  }, 'the hub sync of INBOX')

describe('folder load', () => {
  it('caches the last three months of a folder and stops paging there; a reopen shows them', async () => {
    // 1200 messages, 11 a day: the newest 990 are younger than 90 days
    await control.post('mail/seed', {
      user: 'alice',
      mailbox: 'Projects',
      count: 1200,
      step: DAY / 11,
    })
    const { call } = await signedIn(false)
    const since = await lastSeq()
    const first = await call<Loaded>('loadAndSync', 'Projects')
    expect(first).toMatchObject({ cacheMode: false, cached: 990 })
    expect(Date.now() - first.oldest).toBeLessThan(90 * DAY)
    // the sign-in's own catch-up of INBOX (asked for once the hub registers) may fall in here too
    const handle = await call<string | null>('folderHandle', 'Projects')
    expect(handle).toBeTruthy()
    const syncs = await requestsSince(since, (_path, ops) => ops.includes('mailboxSync'))
    expect(syncs.filter((e) => syncedFolder(e.body) === handle)).toHaveLength(2)

    await call('loadAndSync', 'INBOX')
    const again = await call<Loaded>('loadAndSync', 'Projects')
    expect(again).toMatchObject({ cacheMode: true, cachedEmailCount: 990, cached: 990 })
  })
})

describe('hub sync rows', () => {
  it('pages through the missing rows 200 at a time; a later session asks only for the new ones', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'INBOX', count: 450 })
    const syncRequests = (since: number) =>
      requestsSince(since, (path) => path.endsWith('/notify/mail/sync-request')).then((list) =>
        list.map(
          (e) => JSON.parse(e.body) as { offset: number; limit: number; knownUIDs: number[] },
        ),
      )

    let since = await lastSeq()
    const first = await hubSettled(await signedIn(true))
    expect(first.rows.INBOX).toBe(453)
    const pages = await syncRequests(since)
    expect(pages.map((r) => [r.offset, r.limit])).toEqual([
      [0, 200],
      [200, 200],
      [400, 200],
    ])

    await control.post('mail/seed', {
      user: 'alice',
      mailbox: 'INBOX',
      count: 250,
      subject: 'Later',
    })
    since = await lastSeq()
    const second = await hubSettled(await signedIn(false))
    expect(second.rows.INBOX).toBe(703)
    const later = await syncRequests(since)
    expect(later.map((r) => r.offset)).toEqual([0, 200])
    expect(later.map((r) => r.knownUIDs.length)).toEqual([453, 453])
  })
})

describe('cache file', () => {
  it('is written only when the cache changed', async () => {
    const p = await signedIn(true)
    await p.call('loadAndSync', 'INBOX')
    await hubSettled(p)
    const writes = () => p.standIn.callsOf('write_cache_file')
    await p.call('saveNow')
    const clean = writes().length
    expect(await p.call('saveNow')).toBe(false)
    expect(writes()).toHaveLength(clean)

    // a flag set behind the page reaches the cache and is saved on its own
    await control.post('mail/flags', {
      user: 'alice',
      mailbox: 'INBOX',
      uid: 1,
      flags: ['Flagged'],
    })
    await p.standIn.waitForCall(
      'write_cache_file',
      (c) => writes().indexOf(c) >= clean && String(c.args.content).includes('Flagged'),
    )
    await p.call('saveNow')
    const settled = writes().length
    await p.call('closeCache')
    expect(writes()).toHaveLength(settled)
  })
})
