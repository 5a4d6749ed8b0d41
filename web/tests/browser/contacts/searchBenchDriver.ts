// Loaded into the page by the contacts search benchmark: a CardDAV book of the stand-in shown in
// the contacts view, searches timed until the grid is painted, the same filter over plain objects,
// and searches of a contacts index of as many rows.
import { toRaw } from 'vue'
import { filterContacts } from '@/services/contacts/listing'
import { createContactsTable, insertRow, searchRows } from '@/services/contacts/index/table'
import { loadSqlEngine } from '@/services/search/sqlEngine'
import { useContactsStore } from '@/stores/contacts'

export { signIn } from '../mailview/readerDriver'
export { mountContacts, showBook } from './contactsDriver'

const painted = () =>
  new Promise<void>((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve())),
  )

/** One debounced search as the view applies it, until the grid is painted: milliseconds. */
export async function searchTimed(text: string) {
  const store = useContactsStore()
  const start = performance.now()
  store.searchContacts(text)
  await painted()
  return { ms: performance.now() - start, shown: store.filteredContacts.length }
}

/** The same filter over the contacts as plain objects: milliseconds. */
export function plainFilterMs(text: string) {
  const store = useContactsStore()
  const plain = toRaw(store.contacts).map((c) => ({ ...toRaw(c) }))
  const start = performance.now()
  filterContacts(plain, text, store.sortField)
  return performance.now() - start
}

/** A contacts index of COUNT rows; the median of ROUNDS searches of TEXT: milliseconds. */
export async function indexSearchMs(count: number, text: string, rounds: number) {
  const SQL = await loadSqlEngine()
  const db = new SQL.Database()
  createContactsTable(db)
  db.exec('BEGIN')
  for (let i = 0; i < count; i++) {
    const first = ['Maria', 'Marek', 'Anna', 'Jonas', 'Lena', 'Tom'][i % 6]!
    insertRow(db, 'Contacts', {
      uid: i + 1,
      type: 'contact',
      fullName: `${first} Person${i}`,
      firstName: first,
      lastName: `Person${i}`,
      emails: `${first.toLowerCase()}.${i}@bench.test`,
    })
  }
  db.exec('COMMIT')
  const times: number[] = []
  let found = 0
  for (let r = 0; r < rounds; r++) {
    const start = performance.now()
    found = searchRows(db, text).length
    times.push(performance.now() - start)
  }
  db.close()
  times.sort((a, b) => a - b)
  return { ms: times[Math.floor(times.length / 2)]!, found }
}
