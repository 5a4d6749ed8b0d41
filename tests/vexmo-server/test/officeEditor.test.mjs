// The office editor stand-in in Chromium (the page's copy of playwright-core and Debian's
// Chromium): framed by a host page, it answers the editor's messages as the page expects them,
// reports what it received, and leaves saves unanswered once silenced.
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, it } from 'node:test'
import { chromium } from '../../../web/node_modules/playwright-core/index.mjs'
import { startServer } from './peer.mjs'

let server
let context
let profile
before(async () => {
  server = await startServer()
  profile = await mkdtemp(join(tmpdir(), 'vexmo-chromium-'))
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.ZELVO_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
  })
})
after(async () => {
  await context?.close()
  await rm(profile, { recursive: true, force: true })
  await server.stop()
})

/** A host page framing the editor; answers helpers to post and to wait for messages. */
async function host(url) {
  const page = await context.newPage()
  await page.setContent('<!doctype html><html><body></body></html>')
  await page.evaluate((src) => {
    window.received = []
    window.addEventListener('message', (e) => window.received.push(JSON.parse(e.data)))
    const frame = document.createElement('iframe')
    frame.src = src
    document.body.append(frame)
    window.editorLoaded = new Promise((resolve) => frame.addEventListener('load', resolve))
  }, url)
  await page.evaluate(() => window.editorLoaded)
  return {
    page,
    post: (message) =>
      page.evaluate(
        (m) => document.querySelector('iframe').contentWindow.postMessage(JSON.stringify(m), '*'),
        message,
      ),
    waitFor: (id, values = {}) =>
      page.waitForFunction(
        ([want, fields]) =>
          window.received.find(
            (m) =>
              m.MessageId === want && Object.entries(fields).every(([k, v]) => m.Values?.[k] === v),
          ),
        [id, values],
      ),
  }
}

async function registeredUrl() {
  const r = await fetch(`${server.base}/register`, {
    method: 'POST',
    body: JSON.stringify({ username: 'alice', password: 'alice-secret' }),
  })
  const { token } = await r.json()
  const src = encodeURIComponent('http://bridge.test:8200/private%2Fdoc.docx')
  return `${server.base}/browser/dist/cool.html?WOPISrc=${src}&access_token=${token}&permission=edit&lang=en`
}

it('loads the document on Host_PostmessageReady and answers a save', async () => {
  const editor = await host(await registeredUrl())
  await editor.post({ MessageId: 'Host_PostmessageReady' })
  await editor.waitFor('App_LoadingStatus', { Status: 'Document_Loaded' })
  const reported = editor.page.waitForResponse(
    (r) => r.url().endsWith('/browser/dist/log') && r.request().postData().includes('Action_Save'),
  )
  await editor.post({
    MessageId: 'Action_Save',
    Values: { DontTerminateEdit: true, DontSaveIfUnmodified: false, Notify: true },
  })
  await editor.waitFor('Action_Save_Resp', { success: true })
  await editor.waitFor('Doc_ModifiedStatus', { Modified: false })
  await reported
  const { opens, messages } = await server.control.get('files/office')
  assert.deepEqual(opens.at(-1).user, 'alice')
  assert.deepEqual(
    messages.map((m) => [m.wopiSrc, m.message.MessageId]),
    [
      ['http://bridge.test:8200/private%2Fdoc.docx', 'Host_PostmessageReady'],
      ['http://bridge.test:8200/private%2Fdoc.docx', 'Action_Save'],
    ],
  )
  await editor.page.close()
})

it('reports a save it received but never answers it while silenced', async () => {
  await server.control.post('files/settings', { officeSilent: true })
  const editor = await host(await registeredUrl())
  await editor.post({ MessageId: 'Host_PostmessageReady' })
  await editor.waitFor('App_LoadingStatus', { Status: 'Document_Loaded' })
  await editor.post({ MessageId: 'Action_Save', Values: { Notify: true } })
  // messages between two windows arrive in order: an answer to the save would come before the
  // answer to the ready message posted after it
  await editor.post({ MessageId: 'Host_PostmessageReady' })
  await editor.page.waitForFunction(
    () => window.received.filter((m) => m.Values?.Status === 'Document_Loaded').length === 2,
  )
  const ids = await editor.page.evaluate(() => window.received.map((m) => m.MessageId))
  assert.ok(!ids.includes('Action_Save_Resp'), ids.join(','))
  await editor.page.close()
})
