// The table of the contacts index ("contacts.db"): its layout, rows as records, searches and the
// server's change lists. Every value reaches SQL as a bound parameter.
import type { Database, SqlValue } from 'sql.js'
import { queryTerms } from '@/services/search/queryTerms'
import { runBound } from '@/services/search/boundStatement'

export const COLUMNS = [
  'mailbox',
  'uid',
  'date',
  'type',
  'fullName',
  'firstName',
  'lastName',
  'emails',
  'phones',
  'organization',
  'department',
  'title',
  'addresses',
  'notes',
  'birthday',
  'website',
  'members',
  'flags',
  'hasCertificate',
  'certificate',
] as const

export type IndexColumn = (typeof COLUMNS)[number]

export const INDEX_VERSION = 2

const TEXT_COLUMNS = COLUMNS.slice(4, -3)

const CREATE =
  'CREATE VIRTUAL TABLE contacts USING fts4(mailbox TEXT, uid INTEGER, date INTEGER, type TEXT, ' +
  `${TEXT_COLUMNS.join(', ')}, flags TEXT, hasCertificate INTEGER, certificate TEXT)`

const INSERT = `INSERT INTO contacts VALUES (${COLUMNS.map(() => '?').join(', ')})`

/** A row as the page reads it. */
export interface ContactRecord {
  mailbox: string
  uid: number
  date: number
  type: string
  fullName: string
  firstName: string
  lastName: string
  emails: string
  phones: string
  organization: string
  department: string
  title: string
  addresses: string
  notes: string
  birthday: string
  website: string
  members: string
  flags: string
  hasCertificate: boolean
  certificate: string
}

/** A row's values by column; what is missing is written as the empty text. */
export type RowValues = Partial<Record<IndexColumn, string | number | boolean | undefined>>

export function createContactsTable(db: Database): void {
  db.run(CREATE)
  db.run(`PRAGMA user_version = ${INDEX_VERSION}`)
}

function firstValue(db: Database, sql: string, params: SqlValue[] = []): SqlValue | undefined {
  const stmt = db.prepare(sql)
  try {
    stmt.bind(params)
    return stmt.step() ? stmt.get()[0] : undefined
  } finally {
    stmt.free()
  }
}

/** Whether a stored copy can be used: it has the table and a version of 2 or more. */
export function isUsableIndex(db: Database): boolean {
  const table = firstValue(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", [
    'contacts',
  ])
  return table !== undefined && Number(firstValue(db, 'PRAGMA user_version') ?? 0) >= INDEX_VERSION
}

export const countRows = (db: Database): number =>
  Number(firstValue(db, 'SELECT COUNT(*) FROM contacts') ?? 0)

/** Inserts a row, values in column order as texts. */
export function insertRow(db: Database, mailbox: string, values: RowValues): void {
  const text = (v: unknown) => (v === undefined || v === null ? '' : String(v))
  const row = COLUMNS.map((c): string => {
    if (c === 'mailbox') return mailbox
    if (c === 'type') return text(values.type) || 'person'
    if (c === 'hasCertificate')
      return values.hasCertificate === true || String(values.hasCertificate) === '1' ? '1' : '0'
    return text(values[c])
  })
  runBound(db, INSERT, row)
}

export function deleteRow(db: Database, mailbox: string, uid: number): void {
  runBound(db, 'DELETE FROM contacts WHERE mailbox = ? AND CAST(uid AS INTEGER) = ?', [
    mailbox,
    uid,
  ])
}

function recordOf(columns: string[], values: SqlValue[]): ContactRecord {
  const raw: Record<string, SqlValue> = {}
  columns.forEach((c, i) => (raw[c] = values[i] ?? null))
  const text = (c: IndexColumn) => (raw[c] === null || raw[c] === undefined ? '' : String(raw[c]))
  const record = Object.fromEntries(TEXT_COLUMNS.map((c) => [c, text(c)])) as Record<string, string>
  return {
    ...(record as unknown as ContactRecord),
    mailbox: text('mailbox'),
    uid: Number(raw.uid ?? 0),
    date: Number(raw.date || 0) || 0,
    type: text('type') || 'person',
    flags: text('flags'),
    hasCertificate: String(raw.hasCertificate) === '1',
    certificate: text('certificate'),
  }
}

function select(db: Database, sql: string, params: SqlValue[]): ContactRecord[] {
  const stmt = db.prepare(sql)
  const out: ContactRecord[] = []
  try {
    stmt.bind(params)
    while (stmt.step()) out.push(recordOf(stmt.getColumnNames(), stmt.get()))
  } finally {
    stmt.free()
  }
  return out
}

const FIELD_COLUMNS: Record<string, string> = {
  name: 'fullName',
  fullname: 'fullName',
  firstname: 'firstName',
  lastname: 'lastName',
  email: 'emails',
  phone: 'phones',
  organization: 'organization',
  org: 'organization',
  department: 'department',
  title: 'title',
  address: 'addresses',
  notes: 'notes',
}

/** The full-text query of a search text, per field ("org" searches `organization`), or null
 * when the text has no words. */
export function matchQuery(text: string, field?: string): string | null {
  const terms = queryTerms(text)
  if (terms.length === 0) return null
  if (!field) return terms.join(' ')
  const column = FIELD_COLUMNS[field.toLowerCase()] ?? field
  return terms.map((t) => `${column}:${t}`).join(' ')
}

export interface IndexSearch {
  field?: string
  limit?: number
  mailboxes?: string[]
}

/** The rows matching `text`. The limit applies before the mailbox filter, so a search with
 * mailboxes can answer fewer rows than the limit. */
export function searchRows(db: Database, text: string, options: IndexSearch = {}): ContactRecord[] {
  if (!text.trim()) return []
  const query = matchQuery(text, options.field)
  if (!query) return []
  const rows = select(db, 'SELECT * FROM contacts WHERE contacts MATCH ? LIMIT ?', [
    query,
    options.limit ?? 200,
  ])
  const only = options.mailboxes
  return only?.length ? rows.filter((r) => only.includes(r.mailbox)) : rows
}

/** The rows of one mailbox, at most `limit`. */
export const mailboxRows = (db: Database, mailbox: string, limit = 5000): ContactRecord[] =>
  select(db, 'SELECT * FROM contacts WHERE mailbox = ? LIMIT ?', [mailbox, limit])

/** Per mailbox (rows with a mailbox): the highest uid and every uid. */
export function mailboxUids(db: Database): Map<string, number[]> {
  const out = new Map<string, number[]>()
  const stmt = db.prepare(
    "SELECT mailbox, CAST(uid AS INTEGER) FROM contacts WHERE mailbox IS NOT NULL AND mailbox != ''",
  )
  try {
    while (stmt.step()) {
      const [mailbox, uid] = stmt.get()
      const list = out.get(String(mailbox)) ?? []
      list.push(Number(uid))
      out.set(String(mailbox), list)
    }
  } finally {
    stmt.free()
  }
  return out
}

export interface IndexChanges {
  added?: Record<string, RowValues[]>
  deleted?: Record<string, (string | number)[]>
}

/** Applies the server's changes: each added entry replaces its row; answers how many rows were
 * inserted or deleted. */
export function applyIndexChanges(db: Database, changes: IndexChanges, log: string): number {
  let changed = 0
  for (const [mailbox, entries] of Object.entries(changes.added ?? {})) {
    for (const entry of entries) {
      const uid = Number.parseInt(String(entry.uid ?? ''), 10)
      if (!Number.isFinite(uid)) continue
      try {
        deleteRow(db, mailbox, uid)
        insertRow(db, mailbox, { ...entry, uid: String(entry.uid) })
        changed++
      } catch (err) {
        console.error(`${log} INSERT failed for`, mailbox, uid, err)
      }
    }
  }
  for (const [mailbox, uids] of Object.entries(changes.deleted ?? {})) {
    for (const value of uids) {
      const uid = Number.parseInt(String(value), 10)
      if (!Number.isFinite(uid)) continue
      deleteRow(db, mailbox, uid)
      changed++
    }
  }
  return changed
}
