// @vitest-environment node
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { inflateSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'

import { logoPng } from '../../../scripts/logoPng'
import { sqlLoaderModule } from '../../../scripts/carriedFiles'
import { runBound } from '@/services/search/boundStatement'

const sqlDist = path.resolve(__dirname, '../../../node_modules/sql.js/dist')

describe('the product logo', () => {
  it('is the default icon scaled to 1024 x 1024 RGB', () => {
    const png = logoPng()
    expect(png.length).toBeLessThan(20_000)
    expect(png.subarray(12, 16).toString('latin1')).toBe('IHDR')
    expect([png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25]]).toEqual([
      1024, 1024, 8, 2,
    ])
    const idatLength = png.readUInt32BE(33)
    const raw = inflateSync(png.subarray(41, 41 + idatLength))
    const pixel = (x: number, y: number) => [
      ...raw.subarray(y * 3073 + 1 + x * 3, y * 3073 + 4 + x * 3),
    ]
    const frame = [40, 100, 180]
    const field = [15, 148, 210]
    expect(pixel(0, 0)).toEqual(frame)
    expect(pixel(32, 159)).toEqual(frame)
    expect(pixel(32, 160)).toEqual(field)
    expect(pixel(991, 895)).toEqual(field)
    expect(pixel(992, 895)).toEqual(frame)
    expect(pixel(512, 896)).toEqual(frame)
  })
})

async function carriedSqlJs() {
  const dir = mkdtempSync(path.join(tmpdir(), 'zelvo-sql-'))
  const file = path.join(dir, 'sql-wasm-browser.js')
  writeFileSync(
    file,
    sqlLoaderModule(readFileSync(path.join(sqlDist, 'sql-wasm-browser.js'), 'utf8')),
  )
  const { default: initSqlJs } = await import(/* @vite-ignore */ file)
  return initSqlJs({ wasmBinary: readFileSync(path.join(sqlDist, 'sql-wasm.wasm')) })
}

describe("sql.js's browser loader carried as a module", () => {
  it('exports initSqlJs, which opens SQLite 3.49.1 with FTS4', async () => {
    const SQL = await carriedSqlJs()
    const db = new SQL.Database()
    db.run("CREATE VIRTUAL TABLE t USING fts4(body); INSERT INTO t VALUES ('quarterly report')")
    expect(
      db.exec("SELECT sqlite_version(), count(*) FROM t WHERE t MATCH 'report'")[0].values,
    ).toEqual([['3.49.1', 1]])
    db.close()
  })

  // This build's Database.run drops the values beside the SQL text; runBound binds them.
  it('stores the values runBound binds, where Database.run stores NULL', async () => {
    const SQL = await carriedSqlJs()
    const db = new SQL.Database()
    db.run('CREATE VIRTUAL TABLE t USING fts4(a, b)')
    db.run('INSERT INTO t VALUES (?, ?)', ['dropped', 1])
    runBound(db, 'INSERT INTO t VALUES (?, ?)', ['kept', 2])
    runBound(db, 'DELETE FROM t WHERE a = ?', ['nothing'])
    expect(db.getRowsModified()).toBe(0)
    expect(db.exec('SELECT a, b FROM t')[0].values).toEqual([
      [null, null],
      ['kept', 2],
    ])
    runBound(db, 'DELETE FROM t WHERE a = ?', ['kept'])
    expect(db.getRowsModified()).toBe(1)
    db.close()
  })

  it('refuses a loader that no longer defines initSqlJs', () => {
    expect(() => sqlLoaderModule('var somethingElse = 1;')).toThrow('no longer defines initSqlJs')
  })
})
