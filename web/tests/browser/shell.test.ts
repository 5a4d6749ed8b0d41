// The built page's frame in Chromium with the host stood in for: the route guard, the notification
// window, and the session a previous run left behind.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { openBrowser, type Browser } from './support/chromium'
import { StaticServer } from './support/staticServer'
import { BuiltWindow } from './support/builtPage'
import { distDir } from './support/paths'

let browser: Browser
let server: StaticServer
// A groupware server on another origin, as the stored server address names it in the host.
let groupware: StaticServer
let emptyDir: string
let blank: string

// Answers session requests, and the preflight of another origin's.
function answerSessions(s: StaticServer): void {
  const session = /^\/Session\/[^/]+\/sync$/
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-methods': 'POST',
    'access-control-allow-headers': 'content-type',
  }
  s.route('OPTIONS', session, (_, res) => {
    res.writeHead(204, cors)
    res.end()
  })
  s.route('POST', session, (_, res) => {
    res.writeHead(200, { ...cors, 'content-type': 'text/xml' })
    res.end('<VEXMO/>')
  })
}

beforeAll(async () => {
  server = await StaticServer.start(distDir)
  blank = server.addBlankPage()
  answerSessions(server)
  emptyDir = await mkdtemp(join(tmpdir(), 'zelvo-groupware-'))
  groupware = await StaticServer.start(emptyDir)
  answerSessions(groupware)
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
  await groupware?.close()
  await rm(emptyDir, { recursive: true, force: true })
})

describe('route guard', () => {
  it.each([
    { hash: '#/calendar', redirect: '/calendar' },
    { hash: '#/chat?peer=bob', redirect: '/chat?peer=bob' },
  ])('an unauthenticated visit to $hash lands on the sign-in route', async ({ hash, redirect }) => {
    const w = await BuiltWindow.open(browser, server)
    await w.goto(hash)
    await w.page.waitForFunction(() => location.hash.startsWith('#/login'))
    expect(await w.route()).toEqual({ path: '/login', query: { redirect } })
    await w.close()
  })
})

describe('notification window', () => {
  const mainOnly = [
    'zelvo_engine.js',
    'zelvo_engine_bg.wasm',
    'MailView.js',
    'CalendarView.js',
    'ContactsView.js',
    'FilesView.js',
    'ChatView.js',
    'NotesView.js',
    'TasksView.js',
    'SettingsView.js',
    'MainLayout.vue_vue_type_script_setup_true_lang.js',
  ]

  it.each([
    { opened: 'no hash', hash: '', shown: '/notify-center' },
    { opened: '#/', hash: '#/', shown: '/notify-center' },
    { opened: '#/login', hash: '#/login', shown: '/login' },
  ])(
    'opened with $opened shows $shown and loads no engine or view of the main window',
    async ({ hash, shown }) => {
      const w = await BuiltWindow.open(browser, server, { window: 'notify_center' })
      await w.goto(hash)
      await w.page.waitForSelector('#app > *', { state: 'attached' })
      await w.page.waitForLoadState('networkidle')
      expect((await w.route()).path).toBe(shown)
      const files = w.requestedFiles()
      if (shown === '/notify-center') expect(files).toContain('NotificationCenter.js')
      expect(files.filter((f) => mainOnly.includes(f))).toEqual([])
      await w.close()
    },
  )
})

describe('session left by the previous run', () => {
  const urlId = 'abcdef1234567890'
  const keys = { 'zelvo-resume-urlid': urlId, 'zelvo-resume-username': 'alice' }
  const killRequests = () => server.requests.filter((r) => r.method === 'POST')

  // Opens the main window with `stored` in its local storage; resolves once it has mounted.
  async function bootWith(stored: Record<string, string>): Promise<BuiltWindow> {
    const w = await BuiltWindow.open(browser, server)
    await w.page.goto(server.url(blank))
    await w.page.evaluate((stored) => {
      localStorage.clear()
      for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v)
    }, stored)
    await w.goto()
    await w.console.waitFor('[BOOT-TRACE]')
    await w.console.waitFor('app.mount complete')
    return w
  }

  const storedKeys = (w: BuiltWindow) =>
    w.page.evaluate(() => ({
      urlid: localStorage.getItem('zelvo-resume-urlid'),
      username: localStorage.getItem('zelvo-resume-username'),
    }))

  it.each<{ stored: Record<string, string>; kept: Record<string, string | null> }>([
    { stored: { 'zelvo-resume-urlid': urlId }, kept: { urlid: urlId, username: null } },
    { stored: { 'zelvo-resume-username': 'alice' }, kept: { urlid: null, username: 'alice' } },
  ])('one key alone sends nothing and is kept', async ({ stored, kept }) => {
    const before = killRequests().length
    const w = await bootWith(stored)
    expect(killRequests().length).toBe(before)
    expect(await storedKeys(w)).toEqual(kept)
    await w.close()
  })

  it.each([
    { to: 'the page origin', storedServer: false },
    { to: 'the stored server address', storedServer: true },
  ])(
    'both keys end that session with one request to $to and are removed',
    async ({ storedServer }) => {
      const target = storedServer ? groupware : server
      const posts = () => target.requests.filter((r) => r.method === 'POST').length
      const [from, before, pageBefore] = [target.requests.length, posts(), killRequests().length]
      const address: Record<string, string> = storedServer
        ? { vexmo_server: `http://127.0.0.1:${groupware.port}` }
        : {}
      const w = await bootWith({ ...keys, ...address })
      const sent = await target.waitForRequest((r) => r.method === 'POST', 20_000, from)
      expect(sent.path).toBe(`/Session/${urlId}/sync`)
      expect(sent.headers['content-type']).toBe('text/xml')
      expect(sent.body).toBe('<VEXMO><bye id="cold-start-kill"/></VEXMO>')
      expect(posts()).toBe(before + 1)
      if (storedServer) expect(killRequests().length).toBe(pageBefore)
      expect(await storedKeys(w)).toEqual({ urlid: null, username: null })
      await w.console.waitFor('[Main] Cold-start: killing old session abcdef12… before fresh login')
      await w.close()
    },
  )
})
