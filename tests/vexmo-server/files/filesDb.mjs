// The user's files index "files.db" as the server builds it: one FTS4 table `files` with a row per
// stored file and folder (the twelve text columns of rows.mjs), made with sql.js.
import initSqlJs from 'sql.js'
import { COLUMNS, fileRow } from './rows.mjs'
import { pathsUnder } from './storage.mjs'

const SQL = await initSqlJs()

/** Every stored path of a user, files and folders, in path order. */
export function allPaths(owner) {
  return pathsUnder(owner, '')
}

/** The bytes of the user's files.db. */
export function buildFilesDb(owner) {
  const db = new SQL.Database()
  try {
    db.run(`CREATE VIRTUAL TABLE files USING fts4(${COLUMNS.join(', ')})`)
    const insert = db.prepare(`INSERT INTO files VALUES (${COLUMNS.map(() => '?').join(', ')})`)
    db.run('BEGIN')
    for (const path of allPaths(owner)) {
      const row = fileRow(owner, path)
      insert.run(COLUMNS.map((c) => row[c]))
    }
    db.run('COMMIT')
    insert.free()
    return Buffer.from(db.export())
  } finally {
    db.close()
  }
}
