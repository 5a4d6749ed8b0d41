// A cache file's text cut into the pieces the page loads one at a time: first a whole state with
// every folder's metadata, the settings and the newest rows of the folder shown first; then the
// rest of its rows and the other folders' rows as lists, newest first. Loaded in this order, the
// pieces give the engine the same cache as the whole text.

/** The newest rows of the first folder, in the first piece. */
export const FIRST_ROWS = 500
/** Rows in each later piece: a few milliseconds of the engine's work. */
export const SLICE_ROWS = 500

export type CacheSlice =
  /** A whole state for the engine's `cacheLoadFromJson`. */
  | { kind: 'first'; state: string }
  /** A JSON list of message records for the engine's `cacheEmails`. */
  | { kind: 'rows'; folder: string; emails: string }
  /** The text is no cache state. */
  | { kind: 'invalid' }

type Row = Record<string, unknown>
interface FolderState {
  emails?: Record<string, Row>
  meta?: unknown
}
interface State {
  folders: Record<string, FolderState>
  [key: string]: unknown
}

function parsed(text: string): State | null {
  try {
    const value: unknown = JSON.parse(text)
    if (typeof value !== 'object' || value === null) return null
    const folders = (value as { folders?: unknown }).folders
    if (typeof folders !== 'object' || folders === null || Array.isArray(folders)) return null
    return value as State
  } catch {
    return null
  }
}

// The folder's rows newest first, each carrying its uid.
function newestFirst(emails: Record<string, Row> = {}): Row[] {
  const rows = Object.entries(emails).map(([uid, row]) => ('uid' in row ? row : { ...row, uid }))
  const date = (r: Row) => Number(r.date) || 0
  return rows.sort((a, b) => date(b) - date(a))
}

function byUid(rows: Row[]): Record<string, Row> {
  const out: Record<string, Row> = {}
  for (const r of rows) out[String(r.uid)] = r
  return out
}

/** The pieces of `text` in the order they load; `firstFolder`'s newest rows come first. */
export function* cacheFileSlices(
  text: string,
  firstFolder: string,
  sizes = { first: FIRST_ROWS, rows: SLICE_ROWS },
): Generator<CacheSlice> {
  const state = parsed(text)
  if (!state) {
    yield { kind: 'invalid' }
    return
  }
  const entries = Object.entries(state.folders).sort(([a], [b]) =>
    a === firstFolder ? -1 : b === firstFolder ? 1 : 0,
  )
  const rows = entries.map(([name, folder]) => ({ name, list: newestFirst(folder.emails) }))
  const folders: Record<string, FolderState> = {}
  for (const [name, folder] of entries) {
    const head = name === firstFolder ? (rows[0]?.list ?? []).slice(0, sizes.first) : []
    folders[name] = { ...folder, emails: byUid(head) }
  }
  yield { kind: 'first', state: JSON.stringify({ ...state, folders }) }
  for (const { name, list } of rows) {
    for (let i = name === firstFolder ? sizes.first : 0; i < list.length; i += sizes.rows) {
      yield { kind: 'rows', folder: name, emails: JSON.stringify(list.slice(i, i + sizes.rows)) }
    }
  }
}
