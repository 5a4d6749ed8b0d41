// Writes the demo's sample mail for the IMAP account as a Maildir (INBOX, and the ten oldest in a
// folder "Archive"), each file dated as its message and seen when older than three days, for
// Dovecot's own tool to import: conversations, newsletters, reports with attachments, an
// invitation and a signed message, as on the groupware server.
//
//   node imap-mail.mjs OUT_MAILDIR ADDRESS COUNT
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { demoMail, invitation } from '../../tests/vexmo-server/demo/samples.mjs'
import { signedMessage } from '../../tests/vexmo-server/demo/smime.mjs'

const [out, address, count] = process.argv.slice(2)
if (!out || !address || !(Number(count) > 0)) {
  console.error('usage: imap-mail.mjs OUT_MAILDIR ADDRESS COUNT')
  process.exit(2)
}

let n = 0
const ids = () => `imap-demo-${(n += 1)}@example.org`
const now = Date.now()
const messages = [
  ...demoMail({ to: address, now, count: Number(count), days: 30, seed: 11, ids }),
  signedMessage({
    from: { name: 'Grace Gomez', email: 'grace@example.test' },
    to: address,
    date: now - 7200000,
    id: ids(),
  }),
  invitation(address, { name: address, email: address }, now, ids()),
].sort((a, b) => a.date - b.date)

const seenBefore = now - 3 * 86400000
messages.forEach((m, i) => {
  const folder = i < 10 ? join(out, '.Archive') : out
  for (const sub of ['cur', 'new', 'tmp']) mkdirSync(join(folder, sub), { recursive: true })
  const file = join(
    folder,
    'cur',
    `${Math.floor(m.date / 1000)}.demo${i + 1}:2,${m.date < seenBefore ? 'S' : ''}`,
  )
  writeFileSync(file, m.mime)
  utimesSync(file, m.date / 1000, m.date / 1000)
})
