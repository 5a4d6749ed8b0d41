// Mail search in Chromium: the page's mail index over the test server's mail.db (downloaded
// through the stand-in's native download, kept in the real IndexedDB) and the server search task
// streamed through the page's own client.
import { describe, expect, it } from 'vitest'
import { callExport } from '../support/sourceServer'
import { mailSession, nativeDownload, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/search/searchDriver.ts', sqlJs: true })
const { control } = session

const signedIn = (options: { clock?: boolean; cache?: boolean } = {}): Promise<MailPage> =>
  session.signedIn({ ...options, answers: { download_file_base64: nativeDownload } })

interface State {
  active: boolean
  loading: boolean
  finished: boolean
  error: string | null
  taskRef: string | null
  resultsCount: number
  results: string[]
  subjects: string[]
}

async function until<T>(probe: () => Promise<T | undefined | false>, what: string): Promise<T> {
  const deadline = Date.now() + 20_000
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`${what} did not happen`)
    await new Promise((r) => setTimeout(r, 20))
  }
}

const settings = (change: Record<string, unknown>) => control.post('search/settings', change)
const deliver = (messages: Record<string, unknown>[]) =>
  control.post('mail/deliver', { user: 'alice', quiet: true, messages })

describe('mail index', () => {
  it('mail.db is fetched once and kept; an older stored layout is replaced', async () => {
    const { call, standIn } = await signedIn()
    // the contacts index downloads its own file beside it
    const mailDb = () =>
      standIn
        .callsOf('download_file_base64')
        .filter((c) => String(c.args.url).endsWith('/index/mail.db'))
    const downloads = () => mailDb().length
    await settings({ layout: 'old' })
    expect(await call('openIndex')).toEqual({ ready: true, error: null, rows: 3 })
    expect(downloads()).toBe(1)
    expect(String(mailDb()[0]?.args.url)).toMatch(
      /\/Session\/[0-9a-f]+\/DOWNLOAD\/private\/index\/mail\.db$/,
    )
    await call('closeIndex')

    await settings({ layout: 'positional' })
    await control.post('mail/flags', {
      user: 'alice',
      mailbox: 'INBOX',
      uid: 2,
      flags: ['Flagged'],
    })
    await deliver([
      { subject: 'Label one', flags: ['Seen', '$CustomLabel1'] },
      { subject: 'Label twelve', flags: ['Seen', '$CustomLabel12'] },
    ])
    expect(await call('openIndex')).toEqual({ ready: true, error: null, rows: 5 })
    expect(downloads()).toBe(2)
    await call('closeIndex')
    expect(await call('openIndex')).toMatchObject({ ready: true, rows: 5 })
    expect(downloads()).toBe(2)

    // Positional flags: "S" first is Seen, "F" third is Flagged.
    expect(await call('localFlags', true, false)).toEqual(['INBOX:3', 'INBOX:2'])
    expect(await call('localFlags', false, true)).toEqual(['INBOX:2'])
    expect(await call('localUnread', 'INBOX')).toBe(2)
    expect(await call('localSearch', 'number 2', 'Body')).toEqual(['INBOX:2'])

    // Flag names: a label is its whole name.
    await call('closeIndex')
    await callExport(standIn.page, '/src/services/search/mailIndex.ts', 'deleteLocalIndex')
    await settings({ layout: 'current' })
    expect(await call('openIndex')).toMatchObject({ ready: true, rows: 5 })
    expect(await call('localLabel', '$CustomLabel1')).toEqual(['INBOX:4'])
    expect(await call('localFlags', true, true)).toEqual(['INBOX:2'])
  })

  it('a failed download leaves the index unavailable', async () => {
    const { call, standIn } = await signedIn()
    standIn.answer('download_file_base64', { value: Buffer.from('not found').toString('base64') })
    await call('closeIndex')
    await callExport(standIn.page, '/src/services/search/mailIndex.ts', 'deleteLocalIndex')
    expect(await call('openIndex')).toEqual({
      ready: false,
      error: 'Failed to load index',
      rows: 0,
    })
  })
})

describe('server search', () => {
  it('streams results, lists an entry sent twice once, and ends at the count', async () => {
    const { call } = await signedIn()
    await control.post('mail/seed', {
      user: 'alice',
      mailbox: 'INBOX',
      count: 6,
      subject: 'Report',
    })
    await settings({ batch: 2, delayMs: 150, duplicates: true })
    await call('serverSearch', 'report')
    const partial = await until(async () => {
      const s = await call<State>('state')
      return s.results.length > 0 && s.results.length < 6 && s.loading ? s : undefined
    }, 'a first batch while loading')
    expect(partial.resultsCount).toBe(6)
    const done = await until(async () => {
      const s = await call<State>('state')
      return !s.loading ? s : undefined
    }, 'the end of loading')
    expect(done).toMatchObject({ finished: true, error: null, resultsCount: 6 })
    expect(done.results).toHaveLength(6)
    expect(new Set(done.results).size).toBe(6)
    expect(done.subjects).toEqual([6, 5, 4, 3, 2, 1].map((n) => `Report ${n}`))
    const asked = (await control.log()).find((e) => e.ops.includes('taskSendEvent'))
    expect(asked?.body).toContain('<subKey key="start">0</subKey><subKey key="length">6</subKey>')
  })

  it('a second search kills the first, whose results stay until the new ones come', async () => {
    const { call } = await signedIn()
    await call('serverSearch', 'welcome')
    const first = await until(async () => {
      const s = await call<State>('state')
      return !s.loading ? s : undefined
    }, 'the first search')
    expect(first.results).toEqual(['INBOX:3', 'INBOX:2', 'INBOX:1'])
    await settings({ delayMs: 300 })
    const second = await call<State>('serverSearch', 'number 2')
    expect(second).toMatchObject({ loading: true, results: first.results })
    const kills = (await control.log()).filter((e) => e.ops.includes('taskKill'))
    expect(kills.map((e) => e.body)).toEqual([
      expect.stringContaining(`taskRef="${first.taskRef}"`),
    ])
    const done = await until(async () => {
      const s = await call<State>('state')
      return !s.loading ? s : undefined
    }, 'the second search')
    expect(done.results).toEqual(['INBOX:2'])
  })

  it('a text with "<" and "&" is sent escaped and found', async () => {
    const { call } = await signedIn()
    await deliver([{ subject: 'Ratio a<b & c', text: 'see subject' }])
    await call('serverSearch', 'a<b & c', 'Subject')
    const done = await until(async () => {
      const s = await call<State>('state')
      return !s.loading ? s : undefined
    }, 'the search')
    expect(done).toMatchObject({ error: null, subjects: ['Ratio a<b & c'] })
    const start = (await control.log()).find(
      (e) => e.ops.includes('taskStart') && e.body.includes('programName="multimailboxsearch"'),
    )
    expect(start?.body).toContain('a&lt;b &amp; c')
  })

  it('"Search timed out" when the task never finishes', async () => {
    const { call, page } = await signedIn({ clock: true })
    await settings({ stall: true })
    await call('serverSearch', 'welcome')
    await until(async () => (await call<State>('state')).taskRef, 'the task reference')
    await page.clock.fastForward(60_000)
    const s = await until(async () => {
      const now = await call<State>('state')
      return now.error ? now : undefined
    }, 'the time limit')
    expect(s).toMatchObject({ error: 'Search timed out', loading: false, finished: false })
  })
})

describe('mail cache search', () => {
  it('finds a body word the hub pushed with mailAdded', async () => {
    await deliver([{ subject: 'Zoo news', text: 'The zebracorn arrived today' }])
    const { call } = await signedIn({ cache: true })
    const found = await until(async () => {
      const s = await call<State & { target: string }>('panelSearch', 'zebracorn')
      return s.results.length > 0 ? s : undefined
    }, 'the pushed body word in the cache search')
    expect(found).toMatchObject({ target: 'cache', finished: true, subjects: ['Zoo news'] })
    const pushed = (await control.log()).filter((e) => e.path.endsWith('/notify/mail/sync-request'))
    expect(pushed.length).toBeGreaterThan(0)
  })
})
