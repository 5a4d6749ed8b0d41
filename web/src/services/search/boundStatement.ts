// Running SQL with values, the one way that binds them in every sql.js build the page may load.
import type { BindParams, Database } from 'sql.js'

/** Runs one statement with its values bound. The browser build of sql.js that the page carries
 * drops the values given to `Database.run`, `exec` and `prepare` beside the SQL text (its
 * `prepare` takes no values), so they would run with every value NULL: values are only ever bound
 * to a prepared statement. */
export function runBound(db: Database, sql: string, values: BindParams): void {
  const statement = db.prepare(sql)
  try {
    statement.run(values)
  } finally {
    statement.free()
  }
}
