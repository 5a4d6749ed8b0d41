// The account's mail index "mail.db" as the server builds it: an FTS4 table `mail` with one row
// per message and a table `attachments`, made with sql.js from the stored mail.
import initSqlJs from 'sql.js'
import { mailOf } from '../mail/store.mjs'
import { messageText } from './messageText.mjs'
import { searchSettings } from './settings.mjs'

const SQL = await initSqlJs()

export const NON_MAIL = new Set([
  'IPF.Contact',
  'IPF.Appointment',
  'IPF.Task',
  'IPF.StickyNote',
  'IPF.Appointment.MeetingPlanner',
])

const POSITIONS = [
  ['Seen', 'S'],
  ['Answered', 'A'],
  ['Flagged', 'F'],
  ['Draft', 'T'],
]

/** Flags as 20 letters by position ("-" for an absent one): the index's compact variant. */
export function positionalFlags(flags, filler = '-') {
  return POSITIONS.map(([name, letter]) => (flags.includes(name) ? letter : filler))
    .join('')
    .padEnd(20, filler)
}

function flagsColumn(flags, layout) {
  if (layout === 'positional') return positionalFlags(flags)
  if (layout === 'old') return positionalFlags(flags, '_')
  return flags.join(' ')
}

/** The mail mailboxes of a user, in path order. */
export function mailMailboxes(world, user) {
  return [...mailOf(world, user).mailboxes.values()]
    .filter((m) => !NON_MAIL.has(m.mailboxClass))
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0))
}

/** The bytes of the user's mail.db in the layout tests chose. */
export function buildMailDb(world, user) {
  const layout = searchSettings(world).layout
  const old = layout === 'old'
  const db = new SQL.Database()
  try {
    db.run(
      'CREATE VIRTUAL TABLE mail USING fts4(mailbox, uid, date, subject, sender, recipient, cc, ' +
        `attachments, flags, ${old ? '' : 'size, '}body, attachment_content, notindexed=mailbox, ` +
        `notindexed=uid, notindexed=date, notindexed=flags${old ? '' : ', notindexed=size'})`,
    )
    db.run(
      `CREATE TABLE attachments (mailbox TEXT, uid INTEGER, filename TEXT, extension TEXT${old ? '' : ', content TEXT'})`,
    )
    const insertMail = db.prepare(
      `INSERT INTO mail VALUES (${Array(old ? 11 : 12)
        .fill('?')
        .join(', ')})`,
    )
    const insertAttachment = db.prepare(
      `INSERT INTO attachments VALUES (${Array(old ? 4 : 5)
        .fill('?')
        .join(', ')})`,
    )
    db.run('BEGIN')
    for (const mailbox of mailMailboxes(world, user)) {
      for (const message of mailbox.messages.values()) {
        const { body, attachments } = messageText(message)
        const f = message.fields
        insertMail.run([
          mailbox.path,
          String(message.uid),
          Math.floor(message.date / 1000),
          f.subject,
          f.from,
          f.to,
          f.cc,
          attachments.map((a) => a.filename).join(', '),
          flagsColumn(message.flags, layout),
          ...(old ? [] : [message.size]),
          body,
          attachments.map((a) => a.content).join(' '),
        ])
        for (const a of attachments) {
          insertAttachment.run([
            mailbox.path,
            message.uid,
            a.filename,
            a.extension,
            ...(old ? [] : [a.content]),
          ])
        }
      }
    }
    db.run('COMMIT')
    insertMail.free()
    insertAttachment.free()
    return Buffer.from(db.export())
  } finally {
    db.close()
  }
}
