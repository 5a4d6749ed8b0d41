// Stand-ins for the office side that lies outside the groupware server: the document bridge's
// "/register" (user name and password of a server user → an access token) and "/convert-to-pdf"
// ({html} → {pdf: base64}), and the office editor's page ("/browser/<hash>/cool.html"), which
// speaks the editor's postMessage protocol to the page that frames it and reports what it received
// to "/browser/log".
import { randomBytes } from 'node:crypto'
import { filesSettings } from './indexTask.mjs'
import { pageText, pdfOf } from './pdf.mjs'

const json = (status, value) => ({ status, body: JSON.stringify(value), type: 'application/json' })

function editorPage(silent) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>Office editor</title></head>
<body><p id="state">Loading</p>
<script>
const silent = ${silent ? 'true' : 'false'}
const params = new URLSearchParams(location.search)
let modified = false
function report(message) {
  fetch('log', { method: 'POST', body: JSON.stringify({ wopiSrc: params.get('WOPISrc'), message }) })
}
function send(id, values) {
  parent.postMessage(JSON.stringify({ MessageId: id, SendTime: Date.now(), Values: values }), '*')
}
document.body.addEventListener('input', () => { modified = true })
window.addEventListener('message', (event) => {
  let message
  try { message = JSON.parse(event.data) } catch { return }
  report(message)
  if (message.MessageId === 'Host_PostmessageReady') {
    document.getElementById('state').textContent = 'Loaded'
    send('App_LoadingStatus', { Status: 'Document_Loaded', DocumentLoadedTime: Date.now() })
  } else if (message.MessageId === 'Action_Save' && !silent) {
    modified = false
    send('Action_Save_Resp', { success: true, result: 'ok' })
    send('Doc_ModifiedStatus', { Modified: modified })
  }
})
send('App_LoadingStatus', { Status: 'Frame_Ready' })
</script></body></html>`
}

function convertToPdf(method, text) {
  if (method !== 'POST') return json(405, { error: 'POST only' })
  let request
  try {
    request = JSON.parse(text)
  } catch {
    return json(400, { error: 'body is not JSON' })
  }
  if (typeof request.html !== 'string' || request.html === '')
    return json(400, { error: 'html missing' })
  return json(200, { pdf: pdfOf(pageText(request.html)).toString('base64') })
}

/** "/register", "/convert-to-pdf", "/browser/<hash>/cool.html" and "/browser/log"; null for other
 * paths. */
export function officeRoute(world, url, method, text) {
  const s = filesSettings(world)
  if (url.pathname === '/convert-to-pdf') return convertToPdf(method, text)
  if (url.pathname === '/register') {
    if (method !== 'POST') return json(405, { error: 'POST only' })
    let request
    try {
      request = JSON.parse(text)
    } catch {
      return json(400, { error: 'body is not JSON' })
    }
    const user = world.users.get(String(request.username ?? '').replace(/@.*$/, ''))
    if (!user || user.password !== request.password)
      return json(401, { error: 'invalid credentials' })
    const token = randomBytes(16).toString('hex')
    s.bridgeTokens.set(token, user.name)
    return json(200, { token, user: user.name })
  }
  if (/^\/browser\/[^/]+\/cool\.html$/.test(url.pathname) && method === 'GET') {
    s.officeOpens.push({
      wopiSrc: url.searchParams.get('WOPISrc'),
      user: s.bridgeTokens.get(url.searchParams.get('access_token') ?? '') ?? null,
      permission: url.searchParams.get('permission'),
      lang: url.searchParams.get('lang'),
    })
    return { status: 200, body: editorPage(s.officeSilent), type: 'text/html; charset=utf-8' }
  }
  if (/^\/browser\/[^/]+\/log$/.test(url.pathname) && method === 'POST') {
    try {
      s.officeMessages.push(JSON.parse(text))
    } catch {
      return json(400, { error: 'body is not JSON' })
    }
    return json(200, {})
  }
  return null
}
