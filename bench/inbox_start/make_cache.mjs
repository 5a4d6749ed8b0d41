// Makes the cache file of a user's INBOX with the engine's own export, for the start benchmark: the
// messages the test server's `seed` control stores (message n: "Message n" from "Sender n", one a
// minute back from `newest`), cached as the program's sync caches server summaries.
// Usage: node make_cache.mjs ENGINE_DIR USER COUNT NEWEST_MS OUT_FILE
import fs from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

const [engineDir, user, countText, newestText, out] = process.argv.slice(2)
const count = Number(countText)
const newest = Number(newestText)
const binding = await import(pathToFileURL(path.join(engineDir, 'zelvo_engine.js')).href)
const engine = await binding.default({
  wasmBinary: fs.readFileSync(path.join(engineDir, 'zelvo_engine_bg.wasm')),
})

function summary(n) {
  return {
    uid: String(n),
    subject: `Message ${n}`,
    from: `Sender ${n} <sender${n}@example.test>`,
    to: `${user}@example.test`,
    date: newest - (count - n) * 60000,
    size: 420 + (n % 97),
    flags: n % 3 === 0 ? ['Seen'] : [],
    messageId: `<seed-${n}@example.test>`,
    preview: `Body ${n}`,
  }
}

engine.cacheInit(user)
for (let start = 1; start <= count; start += 5000) {
  const batch = []
  for (let n = start; n < Math.min(count + 1, start + 5000); n += 1) batch.push(summary(n))
  if (!engine.cacheEmails('INBOX', JSON.stringify(batch))) throw new Error('the engine refused a batch')
}
engine.cacheSetFolderMeta(
  'INBOX',
  JSON.stringify({ uidValidity: 1, messageCount: count, lastSync: newest, syncID: '0', clientID: '' }),
)
const text = engine.cacheExportJson()
fs.writeFileSync(out, text)
console.log(`${count} messages, ${text.length} characters`)
