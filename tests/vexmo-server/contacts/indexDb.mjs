// The user's contacts index "contacts.db" as the server builds it with sql.js: an FTS4 table
// `contacts` with a row per item of the own contact mailboxes, `user_version` 2.
import initSqlJs from 'sql.js'
import { COLUMNS, contactMailboxes, entryOf } from './indexRows.mjs'

const SQL = await initSqlJs()

/** The bytes of the user's contacts.db, made from the mailboxes as they are now. */
export function buildContactsDb(world, user) {
  const db = new SQL.Database()
  try {
    db.run(
      `CREATE VIRTUAL TABLE contacts USING fts4(mailbox TEXT, uid INTEGER, date INTEGER, type TEXT, ${COLUMNS.slice(4, -3).join(', ')}, flags TEXT, hasCertificate INTEGER, certificate TEXT)`,
    )
    db.run('PRAGMA user_version = 2')
    const insert = db.prepare(`INSERT INTO contacts VALUES (${COLUMNS.map(() => '?').join(', ')})`)
    db.run('BEGIN')
    for (const mailbox of contactMailboxes(world, user)) {
      for (const message of mailbox.messages.values()) {
        const entry = entryOf(message)
        insert.run([mailbox.path, ...COLUMNS.slice(1).map((c) => entry[c])])
      }
    }
    db.run('COMMIT')
    insert.free()
    return Buffer.from(db.export())
  } finally {
    db.close()
  }
}
