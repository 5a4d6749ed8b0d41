// "/Session/<id>/FORMAT/<skin>/<folder handle>/<uid>": a stored message rendered as the server's
// HTML page (the header table with `rfcfieldname` cells, the text in `letterText`), as notes read
// them.
import { decodeWords, header, parseMime } from '../mail/mime.mjs'
import { esc } from '../src/xml.mjs'

const SKIN = 'zelvo'

function textOf(node) {
  if (node.type === 'text' && node.subtype === 'plain') return node.text
  for (const p of node.parts) {
    const hit = textOf(p)
    if (hit !== null) return hit
  }
  if (node.type === 'text' && node.subtype === 'html') return node.text.replace(/<[^>]*>/g, '')
  return null
}

const page = (status, body) => ({ status, body, type: 'text/html; charset=utf-8' })

/** The rendered page, or null for other paths. */
export function formatRoute(session, rest) {
  const m = /^FORMAT\/([^/]+)\/([^/]+)\/(\d+)$/.exec(rest)
  if (!m) return null
  if (m[1] !== SKIN) return page(404, 'unknown skin')
  const view = session.mailHandles?.get(decodeURIComponent(m[2]))
  if (!view) return page(404, 'folder has not been opened')
  const message = view.mailbox.messages.get(Number(m[3]))
  if (!message) return page(404, 'no such message')
  const root = parseMime(message.mime)
  const row = (name) => {
    const value = decodeWords(header(root.headers, name))
    return value
      ? `<tr><td class="rfcfieldname">${name}</td><td class="rfcfieldvalue">${esc(value)}</td></tr>`
      : ''
  }
  const text = textOf(root) ?? ''
  return page(
    200,
    '<!doctype html><html><head><meta charset="utf-8"></head><body>' +
      `<table class="rfcheader">${row('Subject')}${row('From')}${row('Date')}</table>` +
      `<div class="letterText"><pre style="white-space: pre-wrap">${esc(text)}</pre></div>` +
      '</body></html>',
  )
}
