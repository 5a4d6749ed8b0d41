// Small mail index files as the server builds them, and older layouts of it.
import initSqlJs from 'sql.js'

export interface FixtureRow {
  mailbox: string | null
  uid: string | number
  date: number | string | null
  subject?: string
  sender?: string
  recipient?: string
  cc?: string
  attachments?: string
  flags?: string
  size?: number
  body?: string
  attachment_content?: string
}

export interface FixtureAttachment {
  mailbox: string
  uid: number
  filename: string
  extension: string
  content?: string
}

export type Layout = 'current' | 'no-size' | 'no-attachment-content' | 'no-attachments'

const MAIL_TABLE = (withSize: boolean) =>
  `CREATE VIRTUAL TABLE mail USING fts4(mailbox, uid, date, subject, sender, recipient, cc, ` +
  `attachments, flags, ${withSize ? 'size, ' : ''}body, attachment_content, ` +
  `notindexed=mailbox, notindexed=uid, notindexed=date, notindexed=flags` +
  `${withSize ? ', notindexed=size' : ''})`

export async function buildMailDb(
  rows: FixtureRow[],
  attachments: FixtureAttachment[] = [],
  layout: Layout = 'current',
): Promise<Uint8Array> {
  const SQL = await initSqlJs()
  const db = new SQL.Database()
  const withSize = layout !== 'no-size'
  db.run(MAIL_TABLE(withSize))
  if (layout === 'current' || layout === 'no-size') {
    db.run(
      'CREATE TABLE attachments (mailbox TEXT, uid INTEGER, filename TEXT, extension TEXT, content TEXT)',
    )
  } else if (layout === 'no-attachment-content') {
    db.run('CREATE TABLE attachments (mailbox TEXT, uid INTEGER, filename TEXT, extension TEXT)')
  }
  for (const r of rows) {
    const values = [
      r.mailbox,
      String(r.uid),
      r.date,
      r.subject ?? '',
      r.sender ?? '',
      r.recipient ?? '',
      r.cc ?? '',
      r.attachments ?? '',
      r.flags ?? '',
      ...(withSize ? [r.size ?? 0] : []),
      r.body ?? '',
      r.attachment_content ?? '',
    ]
    db.run(`INSERT INTO mail VALUES (${values.map(() => '?').join(', ')})`, values)
  }
  for (const a of attachments) {
    if (layout === 'no-attachments') break
    if (layout === 'no-attachment-content') {
      db.run('INSERT INTO attachments VALUES (?, ?, ?, ?)', [
        a.mailbox,
        a.uid,
        a.filename,
        a.extension,
      ])
    } else {
      db.run('INSERT INTO attachments VALUES (?, ?, ?, ?, ?)', [
        a.mailbox,
        a.uid,
        a.filename,
        a.extension,
        a.content ?? '',
      ])
    }
  }
  const bytes = db.export()
  db.close()
  return bytes
}
