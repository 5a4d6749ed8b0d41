// Searches and mailbox reads over the server-built mail index. Every value reaches SQL as a bound
// parameter; flags are compared by the flags rule (`has_flag`), never as substrings.
import type { Database, SqlValue } from 'sql.js'

import { selectRows, withIndex } from './mailIndex'
import { MAIL_COLUMNS, rowToResult } from './mailIndexRows'
import { mailboxCondition, queryTerms } from './queryTerms'
import type { SearchResult } from './searchResult'
import { ownUserState } from '@/protocol/userState'

export interface LocalSearchOptions {
  field?: string
  mailboxes?: string[]
  limit?: number
}

export interface FlagChoice {
  unread?: boolean
  flagged?: boolean
  hasAttachment?: boolean
}

let contentMatches: Record<string, string[]> = {}
ownUserState('attachmentMatches', {
  drop: () => {
    contentMatches = {}
  },
  isEmpty: () => Object.keys(contentMatches).length === 0,
})

/** File names per "<mailbox>:<uid>" found by the last attachment-content search. */
export function getAttachmentContentMatches(): Record<string, string[]> {
  return contentMatches
}

const COLUMN_OF: Record<string, string> = {
  Subject: 'subject',
  From: 'sender',
  To: 'recipient',
  Body: 'body',
}

interface MailQuery {
  where: string[]
  params: SqlValue[]
  mailboxes?: string[]
  limit?: number
}

function selectMail(target: Database, q: MailQuery): Record<string, SqlValue>[] {
  const where = [...q.where]
  const params = [...q.params]
  const mailbox = mailboxCondition(q.mailboxes)
  if (mailbox) {
    where.push(mailbox.sql)
    params.push(...mailbox.params)
  }
  let sql = `SELECT ${MAIL_COLUMNS} FROM mail WHERE ${where.join(' AND ')} ORDER BY date DESC`
  if (typeof q.limit === 'number' && q.limit > 0) {
    sql += ' LIMIT ?'
    params.push(Math.floor(q.limit))
  }
  return selectRows(target, sql, params)
}

const mailRows = (target: Database, q: MailQuery): SearchResult[] =>
  selectMail(target, q).map(rowToResult)

const matching = (query: string, options: LocalSearchOptions, target: Database) =>
  mailRows(target, {
    where: ['mail MATCH ?'],
    params: [query],
    mailboxes: options.mailboxes,
    limit: options.limit,
  })

function tableExists(target: Database, name: string): boolean {
  return (
    selectRows(target, "SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?", [
      name,
    ]).length > 0
  )
}

function hasColumn(target: Database, table: string, column: string): boolean {
  return selectRows(target, `PRAGMA table_info(${table})`).some((c) => c.name === column)
}

function rowOf(target: Database, mailbox: string, uid: string): SearchResult | null {
  const rows = selectRows(
    target,
    `SELECT ${MAIL_COLUMNS} FROM mail WHERE mailbox = ? AND CAST(uid AS INTEGER) = ? LIMIT 1`,
    [mailbox, Number.parseInt(uid, 10)],
  )
  return rows[0] ? rowToResult(rows[0]) : null
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot < 0
    ? ''
    : name
        .slice(dot + 1)
        .trim()
        .toLowerCase()
}

function namesOf(attachments: string): string[] {
  return attachments.split(/[,;]\s*/).filter((n) => n !== '')
}

function searchAttachmentNames(
  target: Database,
  extensions: string[],
  options: LocalSearchOptions,
): SearchResult[] {
  const exts = [...new Set(extensions.map((e) => e.toLowerCase()))]
  if (exts.length === 0) return []
  const mailbox = mailboxCondition(options.mailboxes)
  const collected = new Map<string, { mailbox: string; uid: string }>()
  if (tableExists(target, 'attachments')) {
    const where = [`lower(extension) IN (${exts.map(() => '?').join(', ')})`]
    const params: SqlValue[] = [...exts]
    if (mailbox) {
      where.push(mailbox.sql)
      params.push(...mailbox.params)
    }
    const sql = `SELECT DISTINCT mailbox, uid FROM attachments WHERE ${where.join(' AND ')}`
    for (const row of selectRows(target, sql, params)) {
      const pair = {
        mailbox: String(row.mailbox),
        uid: String(Number.parseInt(String(row.uid), 10)),
      }
      collected.set(`${pair.mailbox}:${pair.uid}`, pair)
    }
  }
  const query = exts.map((e) => `attachments:${e}`).join(' OR ')
  const kept = new Map<string, SearchResult>()
  const rows = selectMail(target, {
    where: ['mail MATCH ?'],
    params: [query],
    mailboxes: options.mailboxes,
    limit: options.limit,
  })
  for (const row of rows) {
    const result = rowToResult(row)
    const key = `${result.mailbox}:${Number.parseInt(result.uid, 10)}`
    if (kept.has(key)) continue
    const named = namesOf(String(row.attachments ?? '')).some((n) => exts.includes(extensionOf(n)))
    if (collected.has(key) || named) kept.set(key, result)
  }
  const limit = options.limit && options.limit > 0 ? options.limit : Infinity
  if (collected.size > kept.size) {
    for (const [key, pair] of collected) {
      if (kept.size >= limit) break
      if (kept.has(key)) continue
      const result = rowOf(target, pair.mailbox, pair.uid)
      if (result) kept.set(key, result)
    }
  }
  return [...kept.values()]
}

function likePattern(text: string): string {
  return `%${text.toLowerCase().replace(/[\\%_]/g, (c) => `\\${c}`)}%`
}

function searchAttachmentContent(
  target: Database,
  text: string,
  options: LocalSearchOptions,
): SearchResult[] {
  contentMatches = {}
  if (tableExists(target, 'attachments') && hasColumn(target, 'attachments', 'content')) {
    const mailbox = mailboxCondition(options.mailboxes)
    const sql =
      "SELECT mailbox, uid, filename FROM attachments WHERE content LIKE ? ESCAPE '\\'" +
      (mailbox ? ` AND ${mailbox.sql}` : '')
    const keys = new Map<string, { mailbox: string; uid: string }>()
    const matches: Record<string, string[]> = {}
    for (const row of selectRows(target, sql, [likePattern(text), ...(mailbox?.params ?? [])])) {
      const pair = { mailbox: String(row.mailbox), uid: String(row.uid) }
      const key = `${pair.mailbox}:${pair.uid}`
      if (!keys.has(key)) keys.set(key, pair)
      ;(matches[key] ??= []).push(String(row.filename ?? ''))
    }
    contentMatches = matches
    const limit = options.limit && options.limit > 0 ? options.limit : Infinity
    const results: SearchResult[] = []
    for (const pair of keys.values()) {
      if (results.length >= limit) break
      const result = rowOf(target, pair.mailbox, pair.uid)
      if (result) results.push(result)
    }
    return results
  }
  const terms = queryTerms(text)
  if (terms.length === 0) return []
  return matching(terms.map((t) => `attachment_content:${t}`).join(' '), options, target)
}

/** Full-text search of the index; `field` narrows it to one column or to attachments. */
export function searchLocalSqlite(text: string, options: LocalSearchOptions = {}): SearchResult[] {
  return withIndex([], (target) => {
    const terms = queryTerms(text)
    if (terms.length === 0) return []
    const field = options.field ?? ''
    if (field === 'AttachmentName') return searchAttachmentNames(target, terms, options)
    if (field === 'Attachment') return searchAttachmentContent(target, text, options)
    const column = COLUMN_OF[field]
    const query = column ? terms.map((t) => `${column}:${t}`).join(' ') : terms.join(' ')
    return matching(query, options, target)
  })
}

/** Messages carrying the label flag (the whole flag name), newest first. */
export function searchByLabelLocalSqlite(label: string, mailboxes?: string[]): SearchResult[] {
  return withIndex([], (target) =>
    mailRows(target, { where: ['has_flag(flags, ?)'], params: [label], mailboxes }),
  )
}

/** Messages matching every chosen flag condition, newest first; none chosen gives none. */
export function searchByFlagsLocalSqlite(flags: FlagChoice, mailboxes?: string[]): SearchResult[] {
  const where: string[] = []
  if (flags.unread) where.push("NOT has_flag(flags, 'Seen')")
  if (flags.flagged) where.push("has_flag(flags, 'Flagged')")
  if (flags.hasAttachment) where.push("(has_flag(flags, '$HasAttachment') OR attachments != '')")
  if (where.length === 0) return []
  return withIndex([], (target) => mailRows(target, { where, params: [], mailboxes }))
}

export function getLocalIndexMailboxEmails(
  mailbox: string,
  offset = 0,
  limit = 100,
): SearchResult[] {
  return withIndex([], (target) =>
    selectRows(
      target,
      `SELECT ${MAIL_COLUMNS} FROM mail WHERE mailbox = ? ORDER BY date DESC LIMIT ? OFFSET ?`,
      [mailbox, limit, offset],
    ).map(rowToResult),
  )
}

const countOf = (target: Database, sql: string, params: SqlValue[]): number =>
  Number(selectRows(target, sql, params)[0]?.n ?? 0)

export function getLocalIndexMailboxCount(mailbox: string): number {
  return withIndex(0, (t) =>
    countOf(t, 'SELECT COUNT(*) AS n FROM mail WHERE mailbox = ?', [mailbox]),
  )
}

export function getLocalIndexUnreadCount(mailbox: string): number {
  return withIndex(0, (t) =>
    countOf(t, "SELECT COUNT(*) AS n FROM mail WHERE mailbox = ? AND NOT has_flag(flags, 'Seen')", [
      mailbox,
    ]),
  )
}

export interface MailboxStats {
  mailbox: string
  total: number
  unread: number
}

export function getLocalIndexMailboxStats(): MailboxStats[] {
  return withIndex([], (target) =>
    selectRows(
      target,
      "SELECT mailbox, COUNT(*) AS total, SUM(NOT has_flag(flags, 'Seen')) AS unread " +
        'FROM mail GROUP BY mailbox ORDER BY mailbox',
    ).map((r) => ({
      mailbox: String(r.mailbox),
      total: Number(r.total),
      unread: Number(r.unread),
    })),
  )
}
