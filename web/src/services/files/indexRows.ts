// Reading the files index's rows: the JSON columns, the file entry, the live lock.
import { parseCompact } from './paths'

export interface IndexLock {
  owner?: string
  token?: string
  expires?: string
}

/** A JSON text of a list; anything else (or an unreadable text) is the empty list. */
export function parseJsonList(text: unknown): unknown[] {
  if (Array.isArray(text)) return text
  if (typeof text !== 'string' || text === '') return []
  try {
    const parsed: unknown = JSON.parse(text)
    return Array.isArray(parsed) ? parsed : []
  } catch {
    return []
  }
}

export const parseLocks = (text: unknown): IndexLock[] =>
  parseJsonList(text).filter((l): l is IndexLock => typeof l === 'object' && l !== null)

/** The first lock that has not run out at `now` (a lock without an end counts). */
export function firstLiveLock(locks: unknown, now: number): IndexLock | undefined {
  return parseLocks(locks).find((l) => {
    if (!l.expires) return true
    const until = parseCompact(String(l.expires))
    return until === null || until > now
  })
}

/** A row of the files index as the page reads it. */
export interface FileEntry {
  path: string
  name: string
  extension: string
  isDirectory: boolean
  size: number
  dateModified: string
  dateCreated: string
  acl: unknown[]
  accessKey: string
  contentKeywords: string
  parentPath: string
  locks: string
}

export const INDEX_COLUMNS = [
  'path',
  'name',
  'extension',
  'is_directory',
  'size',
  'date_modified',
  'date_created',
  'acl',
  'access_key',
  'content_keywords',
  'parent_path',
  'locks',
] as const

export type IndexColumn = (typeof INDEX_COLUMNS)[number]
export type IndexRow = Partial<Record<IndexColumn, unknown>>

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v))

export function entryOf(row: IndexRow): FileEntry {
  return {
    path: text(row.path),
    name: text(row.name),
    extension: text(row.extension),
    isDirectory: text(row.is_directory) === '1',
    size: Number(row.size ?? 0) || 0,
    dateModified: text(row.date_modified),
    dateCreated: text(row.date_created),
    acl: parseJsonList(row.acl),
    accessKey: text(row.access_key),
    contentKeywords: text(row.content_keywords),
    parentPath: text(row.parent_path),
    locks: text(row.locks) || '[]',
  }
}

/** The values of a change set's entry in column order, with the defaults of missing ones. */
export function insertValues(row: IndexRow): string[] {
  return INDEX_COLUMNS.map((column) => {
    const value = row[column]
    if (value === undefined || value === null || value === '') {
      if (column === 'is_directory' || column === 'size') return '0'
      if (column === 'acl' || column === 'locks') return '[]'
      return ''
    }
    if (column === 'is_directory') return value === true || String(value) === '1' ? '1' : '0'
    return typeof value === 'object' ? JSON.stringify(value) : String(value)
  })
}
