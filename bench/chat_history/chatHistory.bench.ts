// Chat history figures of the built page as the program carries it (ZELVO_WEB_DIST_DIR, else
// web/dist), in Chromium against the groupware test server, alice signed in through the sign-in
// form, with the seeded 10,000-line log of alice and bob:
//   chat_first_chunk_ms: a click on bob in the contact list, his chat not opened before, until
//     the newest line is painted inside the message list's box (the log's size read, its newest
//     chunk read, parsed and drawn); median of repeated selections afresh;
//   chat_open_10000_ms: the same click reopening the chat with all 10,000 lines loaded;
//   chat_first_chunk_ratio: the first figure against the bare `fileRead` of that chunk.
// The load average is printed beside them: the figures are only read against it.
// ZELVO_BENCH_SCALE (default 1) shrinks the repetitions for a quick run.
import { loadavg } from 'node:os'
import type { Page, Request } from 'playwright-core'
import { BuiltWindow } from '../../web/tests/browser/support/builtPage'
import { openBrowser } from '../../web/tests/browser/support/chromium'
import { distDir } from '../../web/tests/browser/support/paths'
import { StaticServer } from '../../web/tests/browser/support/staticServer'
import { proxyAnswers, startVexmo } from '../../web/tests/browser/protocol/vexmoPeer'

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? '1')
const RUNS = Math.max(3, Math.round(21 * scale))
const PEER = 'bob@example.test'
const NEWEST = '10000: ok'

interface Runs {
  peer: string
  newest: string
  runs: number
}

// In the page: the chat store of the running application, and the times of clicks on the peer in
// the contact list until the newest line is painted inside the list's box ("fresh": the chat
// deleted before each click; "reopen": the whole log loaded first, the chat closed before each).
async function timedOpens(page: Page, args: Runs, mode: 'fresh' | 'reopen') {
  return page.evaluate(
    async ({ peer, newest, runs, mode }) => {
      type Chat = { peer: string; messages: unknown[]; historyLoaded: boolean }
      type Store = {
        chats: Chat[]
        selectChat(peer: string): Promise<void>
        loadChatHistory(peer: string): Promise<void>
        closeChat(): void
        deleteChat(peer: string): void
      }
      const root = document.querySelector('#app') as unknown as {
        __vue_app__: {
          config: { globalProperties: { $pinia: { _s: Map<string, Store> } } }
        }
      }
      const im = root.__vue_app__.config.globalProperties.$pinia._s.get('im') as Store
      const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))
      const inSight = () => {
        const list = document.querySelector('[data-test="messages"]')
        const box = list?.getBoundingClientRect()
        return [...document.querySelectorAll('.chat-text')].some((e) => {
          if (e.textContent !== newest || !box) return false
          const r = e.getBoundingClientRect()
          return r.top >= box.top - 1 && r.bottom <= box.bottom + 1
        })
      }
      let lines = 0
      if (mode === 'reopen') {
        await im.selectChat(peer)
        const chat = () => im.chats.find((c) => c.peer === peer)
        while (chat() && !chat()?.historyLoaded) await im.loadChatHistory(peer)
        lines = chat()?.messages.length ?? 0
      }
      const times: number[] = []
      for (let i = 0; i < runs; i += 1) {
        if (mode === 'fresh') im.deleteChat(peer)
        else im.closeChat()
        await frame()
        await frame()
        const row = document.querySelector(`[data-peer="${peer}"]`) as HTMLElement
        const start = performance.now()
        row.click()
        do await frame()
        while (!inSight())
        await frame()
        times.push(performance.now() - start)
      }
      times.sort((a, b) => a - b)
      return { median: times[times.length >> 1] ?? 0, lines }
    },
    { ...args, mode },
  )
}

// In the page: the bare round trip of the newest chunk's `fileRead` as the page sent it, repeated.
async function bareChunkRead(page: Page, read: Request, runs: number): Promise<number> {
  const sent = {
    url: read.url(),
    body: read.postData() ?? '',
    type: (await read.allHeaders())['content-type'] ?? 'text/xml',
    runs,
  }
  return page.evaluate(async ({ url, body, type, runs }) => {
    const times: number[] = []
    for (let i = 0; i < runs; i += 1) {
      const start = performance.now()
      const response = await fetch(url, {
        method: 'POST',
        body,
        headers: { 'Content-Type': type },
      })
      await response.text()
      times.push(performance.now() - start)
    }
    times.sort((a, b) => a - b)
    return times[times.length >> 1] ?? 0
  }, sent)
}

const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ')

it('chat history', async () => {
  const vexmo = startVexmo()
  const pages = await StaticServer.start(distDir)
  const browser = await openBrowser()
  try {
    const w = await BuiltWindow.open(browser, pages, {
      answers: {
        ...proxyAnswers(vexmo.info.CA_FILE as string),
        store_credential: { value: null },
        notify_center_push: { value: null },
        notify_center_dismiss: { value: null },
        tray_set_unread_count: { value: null },
        imap_list_accounts: { value: [] },
      },
    })
    await w.page.setViewportSize({ width: 1280, height: 800 })
    await w.goto('#/login')
    await w.page.fill('input[name=server]', vexmo.info.HTTP_URL as string)
    await w.page.fill('input[name=username]', 'alice')
    await w.page.fill('input[name=password]', vexmo.info.PASS as string)
    await w.page.click('button[type=submit]')
    await w.page.waitForFunction(
      () => location.hash === '#/' && document.querySelector('.main-layout') !== null,
    )
    await w.page.evaluate(() => (location.hash = '#/chat'))
    await w.page.waitForSelector(`[data-peer="${PEER}"]`)
    console.log(`load_average_before: ${load()}`)
    const chunkRead = new Promise<Request>((resolve) => {
      w.page.on('request', (r) => {
        const body = r.postData() ?? ''
        if (body.includes('fileRead') && body.includes('4000')) resolve(r)
      })
    })
    const first = await timedOpens(w.page, { peer: PEER, newest: NEWEST, runs: RUNS }, 'fresh')
    const bare = await bareChunkRead(w.page, await chunkRead, RUNS)
    const reopen = await timedOpens(w.page, { peer: PEER, newest: NEWEST, runs: RUNS }, 'reopen')
    if (reopen.lines !== 10_000) throw new Error(`the chat holds ${reopen.lines} lines`)
    console.log(`chat_first_chunk_ms: ${first.median.toFixed(1)}`)
    console.log(`chat_open_10000_ms: ${reopen.median.toFixed(1)}`)
    console.log(`chat_first_chunk_ratio: ${(first.median / bare).toFixed(2)}`)
    console.log(`chat_chunk_read_ms: ${bare.toFixed(1)}`)
    console.log(`load_average_after: ${load()}`)
  } finally {
    await browser.close()
    await pages.close()
    vexmo.stop()
  }
})
