// Contacts from a spreadsheet's CSV contact export: the rows read with papaparse, each mapped to
// what the editor would write.
import Papa from 'papaparse'
import { normalizePhone } from '@/engine/contacts'
import type { AddressInput, ContactData, TypedValue } from './types'

export type CsvRow = Record<string, string>

/** The separator of the header line: ";" when it has more of them than of ",". */
function separatorOf(text: string): string {
  const header = text.split(/\r?\n/, 1)[0] ?? ''
  const count = (ch: string) => header.split(ch).length - 1
  return count(';') > count(',') ? ';' : ','
}

/** The rows of a CSV text keyed by the first row's column names; rows whose cells are all blank
 * are left out. Quoted fields, line breaks inside them, a byte-order mark and ";" or ","
 * separators are read. */
export function readCsvRows(csv: string): CsvRow[] {
  const text = csv.replace(/^\uFEFF/, '')
  const parsed = Papa.parse<string[]>(text, { delimiter: separatorOf(text), skipEmptyLines: false })
  const [header, ...rows] = parsed.data
  if (!header) return []
  const names = header.map((h) => h.trim())
  return rows
    .filter((cells) => cells.some((c) => c.trim() !== ''))
    .map((cells) => Object.fromEntries(names.map((n, i) => [n, cells[i] ?? ''])))
}

// Leading emoji of the listed blocks, with the variation selector and joiner that belong to them.
const EMOJI =
  /^(?:[\u{1F300}-\u{1F9FF}\u{2600}-\u{26FF}\u{2700}-\u{27BF}\u{1F600}-\u{1F64F}\u{1F680}-\u{1F6FF}\u{1F1E0}-\u{1F1FF}\s]|\uFE0F|\u200D)+/u

const cleanName = (v: string | undefined) => (v ?? '').replace(EMOJI, '').trim()

const EMAIL_COLUMNS: [string, string][] = [
  ['E-mail Address', 'work'],
  ['E-mail 2 Address', 'home'],
  ['E-mail 3 Address', 'other'],
]

const PHONE_COLUMNS: [string, string][] = [
  ['Mobile Phone', 'cell'],
  ['Primary Phone', 'work'],
  ['Home Phone', 'home'],
  ['Home Phone 2', 'home'],
  ['Business Phone', 'work'],
  ['Business Phone 2', 'work'],
  ['Other Phone', 'other'],
  ['Car Phone', 'car'],
  ['Pager', 'pager'],
  ['Home Fax', 'fax'],
  ['Business Fax', 'fax'],
  ["Assistant's Phone", 'work'],
]

function addressOf(row: CsvRow, prefix: 'Home' | 'Business', type: string): AddressInput | null {
  const col = (name: string) => (row[`${prefix} ${name}`] ?? '').trim()
  const street = ['Street', 'Street 2', 'Street 3'].map(col).filter(Boolean).join(', ')
  const address: AddressInput = {
    type,
    street,
    pobox: col('Address PO Box'),
    city: col('City'),
    state: col('State'),
    zip: col('Postal Code'),
    country: col('Country'),
  }
  return street || address.city || address.zip ? address : null
}

// A line such as "Telefon (mobil): +49 170 1234567" that the export copies into the notes.
const PHONE_NOTE_LINE = /^\s*Telefon\s*\([^)]*\)\s*:\s*[+\d][\d\s/()-]*$/i

function notesOf(text: string | undefined): string {
  return (text ?? '')
    .split(/\r?\n/)
    .filter(
      (l) => !PHONE_NOTE_LINE.test(l) && !l.trimStart().startsWith('Hinzugefügt von WhatsApp'),
    )
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}

/** "1.2.1990" → "1990-02-01"; anything else gives nothing. */
export function csvBirthday(text: string | undefined): string {
  const m = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$/.exec(text ?? '')
  return m ? `${m[3]}-${m[2]!.padStart(2, '0')}-${m[1]!.padStart(2, '0')}` : ''
}

const skippedName = (name: string) =>
  (name.match(/,/g)?.length ?? 0) > 3 ||
  name.toLowerCase().startsWith('telefon') ||
  name.includes('Importiert am')

/** The contact of one row, or null when the row is to be skipped. */
export function mapCsvRow(row: CsvRow): ContactData | null {
  const firstName = cleanName(row['First Name'])
  const lastName = cleanName(row['Last Name'])
  const middle = (row['Middle Name'] ?? '').trim()
  const emails: TypedValue[] = EMAIL_COLUMNS.map(([col, type]) => ({
    type,
    value: (row[col] ?? '').trim(),
  })).filter((e) => e.value)
  const phones: TypedValue[] = PHONE_COLUMNS.map(([col, type]) => ({
    type,
    value: row[col]?.trim() ? normalizePhone(row[col]!.trim()) : '',
  })).filter((p) => p.value)
  let displayName = [firstName, middle, lastName].filter(Boolean).join(' ')
  if (!displayName && emails.length === 0 && phones.length === 0) return null
  if (!displayName && emails[0]) displayName = emails[0].value.split('@')[0]!
  if (skippedName(displayName)) return null
  const addresses = [addressOf(row, 'Home', 'home'), addressOf(row, 'Business', 'work')].filter(
    (a): a is AddressInput => a !== null,
  )
  return {
    displayName,
    firstName,
    lastName,
    emails,
    phones,
    addresses,
    organization: (row.Company ?? '').trim(),
    title: (row['Job Title'] ?? '').trim(),
    birthday: csvBirthday(row.Birthday),
    notes: notesOf(row.Notes),
  }
}

export interface CsvPlan {
  contacts: ContactData[]
  skipped: number
}

export function planCsvImport(csv: string): CsvPlan {
  const contacts: ContactData[] = []
  let skipped = 0
  for (const row of readCsvRows(csv)) {
    const c = mapCsvRow(row)
    if (c) contacts.push(c)
    else skipped++
  }
  return { contacts, skipped }
}
