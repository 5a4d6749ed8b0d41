// The chat history the server keeps in each user's file storage as "private/IM/<peer>.log": one
// line per message, the local time as "YYYYMMDDTHHMMSS", a tab, "<" for received or ">" for sent,
// a tab and the text. Messages that reached a user without a bound session are also written to
// "delayed.log". The file requests reach these logs only through `imLogs`.

export const IM_DIR = 'private/IM'
export const DELAYED = 'delayed.log'

const two = (n) => String(n).padStart(2, '0')

/** The log's time text of a moment, in local time. */
function logTime(ms) {
  const d = new Date(ms)
  return (
    `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}` +
    `T${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`
  )
}

/** A moment as the file listing gives it: "YYYYMMDDTHHMMSSZ". */
export function compactUtc(ms) {
  return new Date(ms)
    .toISOString()
    .replace(/[-:]/g, '')
    .replace(/\.\d{3}/, '')
}

/** One log line; a line break inside the text would end the line, so it becomes a blank. */
export function logLine(ms, incoming, text) {
  return `${logTime(ms)}\t${incoming ? '<' : '>'}\t${String(text).replace(/\r\n|\r|\n/g, ' ')}\n`
}

/** A user's IM logs: `list()`, `read(name)` (bytes or undefined), `append(name, line, ms)` and
 * `put(name, text, ms)`. */
export function imLogs(chat, user) {
  let files = chat.logs.get(user.name)
  if (!files) {
    files = new Map()
    chat.logs.set(user.name, files)
  }
  return {
    list: () =>
      [...files].map(([name, f]) => ({ name, size: f.bytes.length, modified: f.modified })),
    read: (name) => files.get(name)?.bytes,
    append(name, line, ms = Date.now()) {
      const old = files.get(name)?.bytes ?? Buffer.alloc(0)
      files.set(name, { bytes: Buffer.concat([old, Buffer.from(line, 'utf8')]), modified: ms })
    },
    put(name, text, ms) {
      files.set(name, { bytes: Buffer.from(text, 'utf8'), modified: ms })
    },
  }
}
