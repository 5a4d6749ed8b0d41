// Raw downloads of stored messages ("<uid>-W.txt" by folder path) and single parts
// ("<uid>-<part>-B/part.bin" by open handle), with a control that makes the raw download answer
// an HTML page the way a server's login page would.
import { resolveMailbox } from '../mail/store.mjs'

const settings = new WeakMap()
/** Dropped with the world's user map on reset. */
export function movesSettings(world) {
  let s = settings.get(world.users)
  if (!s) {
    s = { rawAsHtml: false }
    settings.set(world.users, s)
  }
  return s
}

const HTML_PAGE =
  '<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><form>From: nowhere</form></body></html>\n'

/** The raw text of one part found by its id ("1", "2.1"), its body decoded; null when absent. */
function partBytes(text, wanted, id = '') {
  const split = /\r?\n\r?\n/.exec(text)
  const head = split ? text.slice(0, split.index) : text
  const body = split ? text.slice(split.index + split[0].length) : ''
  const unfolded = head.replace(/\r?\n[ \t]+/g, ' ')
  const field = (name) => new RegExp(`^${name}:\\s*(.*)$`, 'im').exec(unfolded)?.[1]?.trim() ?? ''
  const type = field('Content-Type').toLowerCase()
  const boundary = /boundary="?([^";]+)"?/i.exec(field('Content-Type'))?.[1]
  if (type.startsWith('multipart/') && boundary) {
    const escaped = boundary.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
    const chunks = body
      .split(new RegExp(`\\r?\\n?--${escaped}(?:--)?[ \\t]*\\r?\\n?`))
      .slice(1)
      .filter((c) => c.trim() !== '')
    for (let i = 0; i < chunks.length; i += 1) {
      const found = partBytes(chunks[i], wanted, id ? `${id}.${i + 1}` : `${i + 1}`)
      if (found) return found
    }
    return null
  }
  if ((id || '1') !== wanted) return null
  const encoding = field('Content-Transfer-Encoding').toLowerCase()
  if (encoding === 'base64') return Buffer.from(body.replace(/\s+/g, ''), 'base64')
  return Buffer.from(body, 'latin1')
}

/**
 * The answer to a GET below "/Session/<id>/": {status, body, type}, or null when the path is not
 * one of these.
 */
export function movesRoute(world, session, rest) {
  const raw = /^MIME\/([^/]+)\/(\d+)-W\.txt$/.exec(rest)
  if (raw) {
    if (movesSettings(world).rawAsHtml)
      return { status: 200, body: HTML_PAGE, type: 'text/html; charset=utf-8' }
    const hit = resolveMailbox(world, session.user, decodeURIComponent(raw[1]))
    const message = hit?.mailbox.messages.get(Number(raw[2]))
    if (!message) return { status: 404, body: '', type: 'text/plain' }
    return { status: 200, body: message.mime, type: 'text/plain; charset=utf-8' }
  }
  const part = /^MIME\/([^/]+)\/(\d+)-([^/]+)-B\/part\.bin$/.exec(rest)
  if (part) {
    const view = session.mailHandles?.get(decodeURIComponent(part[1]))
    const message = view?.mailbox.messages.get(Number(part[2]))
    const bytes = message ? partBytes(message.mime, decodeURIComponent(part[3])) : null
    if (!bytes) return { status: 404, body: '', type: 'text/plain' }
    return { status: 200, body: bytes, type: 'application/octet-stream' }
  }
  return null
}

/** POST /control/moves/settings {rawAsHtml}; GET answers them. */
export async function handleMovesControl(world, req, res) {
  const url = new URL(req.url, 'http://localhost')
  if (url.pathname !== '/control/moves/settings') return false
  const s = movesSettings(world)
  if (req.method === 'POST') {
    let text = ''
    for await (const chunk of req) text += chunk
    const body = text ? JSON.parse(text) : {}
    if (typeof body.rawAsHtml === 'boolean') s.rawAsHtml = body.rawAsHtml
  }
  res.writeHead(200, { 'Content-Type': 'application/json' })
  res.end(JSON.stringify(s))
  return true
}
