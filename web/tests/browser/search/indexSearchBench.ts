// Loaded into the page by the index search benchmark: builds a mail index of many messages with
// the page's sql.js, stores it as the stored copy the index loads, and times the index's text
// search against the bare sql.js statement it runs.
import type { Database } from 'sql.js'

import { closeLocalIndex, initLocalIndex, localIndexRowCount } from '@/services/search/mailIndex'
import { searchLocalSqlite } from '@/services/search/mailIndexQueries'
import { MAIL_COLUMNS } from '@/services/search/mailIndexRows'
import { writeStoredIndex } from '@/services/search/indexStore'
import { loadSqlEngine } from '@/services/search/sqlEngine'

export const QUERIES = 20
// Query k's word is in every row whose number is k modulo SPREAD: count / SPREAD rows each.
const SPREAD = 50

let bare: Database | null = null

/** Builds `count` messages; the page's scripts (sql.js) are served from `scripts`. */
export async function build(count: number, scripts: string) {
  const script = document.createElement('script')
  script.type = 'text/plain'
  script.src = `${location.origin}${scripts}app.js`
  document.head.appendChild(script)
  const SQL = await loadSqlEngine()
  const db = new SQL.Database()
  db.run(
    'CREATE VIRTUAL TABLE mail USING fts4(mailbox, uid, date, subject, sender, recipient, cc, ' +
      'attachments, flags, size, body, attachment_content, notindexed=mailbox, notindexed=uid, ' +
      'notindexed=date, notindexed=flags, notindexed=size)',
  )
  db.run(
    'CREATE TABLE attachments (mailbox TEXT, uid INTEGER, filename TEXT, extension TEXT, content TEXT)',
  )
  const insert = db.prepare(`INSERT INTO mail VALUES (${Array(12).fill('?').join(', ')})`)
  db.run('BEGIN')
  const mailboxes = ['INBOX', 'Archive', 'Projects/2026', 'Sent Items']
  for (let i = 0; i < count; i += 1) {
    insert.run([
      mailboxes[i % mailboxes.length]!,
      String(i + 1),
      1700000000 + i * 60,
      `Status report ${i} term${i % SPREAD}`,
      `Sender ${i % 997} <sender${i % 997}@example.test>`,
      'alice@example.test',
      '',
      i % 7 === 0 ? `file${i}.pdf` : '',
      i % 3 === 0 ? 'Seen' : 'Seen Flagged',
      1000 + (i % 5000),
      `Body of message ${i} about ${i % 3 === 0 ? 'thirdword' : 'other'} topic${i % 211} and more words`,
      '',
    ])
  }
  db.run('COMMIT')
  insert.free()
  const bytes = db.export()
  bare = new SQL.Database(bytes)
  db.close()
  await writeStoredIndex('mail.db', bytes)
  await closeLocalIndex()
  await initLocalIndex()
  return { rows: localIndexRowCount.value, bytes: bytes.length }
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]!
}

function bareSearch(query: string): number {
  const stmt = bare!.prepare(
    `SELECT ${MAIL_COLUMNS} FROM mail WHERE mail MATCH ? ORDER BY date DESC`,
  )
  stmt.bind([query])
  let n = 0
  while (stmt.step()) {
    stmt.get()
    n += 1
  }
  stmt.free()
  return n
}

function timed(run: () => number): { ms: number; found: number } {
  const started = performance.now()
  const found = run()
  return { ms: performance.now() - started, found }
}

/** The median time of the fixed queries through the index and as the bare statement. */
export function measure(rounds: number) {
  const queries = Array.from({ length: QUERIES }, (_, k) => `term${k}`)
  const index: number[] = []
  const plain: number[] = []
  let most = 0
  for (let r = 0; r < rounds; r += 1) {
    for (const q of queries) {
      const a = timed(() => searchLocalSqlite(q).length)
      const b = timed(() => bareSearch(q))
      if (a.found !== b.found) throw new Error(`${q}: ${a.found} results, bare ${b.found}`)
      most = Math.max(most, a.found)
      index.push(a.ms)
      plain.push(b.ms)
    }
  }
  const third = timed(() => searchLocalSqlite('thirdword').length)
  const thirdBare = timed(() => bareSearch('thirdword'))
  return {
    index: median(index),
    bare: median(plain),
    most,
    third: third.ms,
    thirdBare: thirdBare.ms,
    thirdFound: third.found,
  }
}
