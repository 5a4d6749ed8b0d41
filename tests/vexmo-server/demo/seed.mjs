// The demo seed (main.mjs --seed demo), laid over the tests' seed: alice gets a few hundred
// messages in INBOX (threads, HTML, attachments, an invitation, a signed message), a folder of
// 10,000 messages, address books (demo/contacts.mjs), files, task lists and notebooks
// (workspace.mjs), and chat contacts with history. The tests' seed stays as it is.
import { seedDemoContacts } from './contacts.mjs'
import { seedChatDemo } from '../chat/demo.mjs'
import { appendMessage, mailOf, mailboxOf, newMailbox, nextMessageId } from '../mail/store.mjs'
import { demoMail, invitation } from './samples.mjs'
import { signedMessage } from './smime.mjs'
import { seedWorkspace } from './workspace.mjs'
import { seedSettingsDemo } from '../settings/index.mjs'
import { seedCalendarDemo } from '../calendar/index.mjs'

export const BIG_FOLDER = 'Archive/Mailing list'
export const BIG_COUNT = 10000

function fill(world, user, mailbox, messages) {
  for (const m of messages)
    appendMessage(world, user, mailbox, { mime: m.mime, flags: m.flags, date: m.date })
}

/** Lays the demo's data over a freshly reset world. */
export function seedDemo(world) {
  const alice = world.users.get('alice')
  const mail = mailOf(world, alice)
  const now = Date.now()
  const to = 'Alice Adams <alice@example.test>'
  const ids = () => nextMessageId(world)
  const inbox = mailboxOf(mail, 'INBOX')
  fill(world, alice, inbox, demoMail({ to, now, count: 300, ids }))
  fill(
    world,
    alice,
    inbox,
    [
      signedMessage({
        from: { name: 'Frank Fischer', email: 'frank@example.test' },
        to,
        date: now - 5400000,
        id: ids(),
      }),
      invitation(to, { name: 'Alice Adams', email: 'alice@example.test' }, now, ids()),
    ].map((m) => ({ ...m, flags: [] })),
  )

  for (const path of ['Archive', BIG_FOLDER]) mail.mailboxes.set(path, newMailbox(world, path))
  const big = mailboxOf(mail, BIG_FOLDER)
  for (let i = 0; i < BIG_COUNT; i += 1) {
    const date = now - (BIG_COUNT - i) * 1800000
    const id = ids()
    const mime =
      `From: List member ${i % 97} <member${i % 97}@lists.example>\r\nTo: dev@lists.example\r\n` +
      `Subject: [dev] Topic ${Math.floor(i / 4)}${i % 4 ? ' (reply)' : ''}\r\nMessage-ID: <${id}>\r\n` +
      `Date: ${new Date(date).toUTCString()}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n` +
      `Message ${i + 1} of the list archive.\r\n`
    appendMessage(world, alice, big, { mime, flags: ['Seen'], date })
  }

  seedDemoContacts(world)
  seedWorkspace(world, now)
  seedChatDemo(world)
  seedSettingsDemo(world)
  seedCalendarDemo(world, now)
}
