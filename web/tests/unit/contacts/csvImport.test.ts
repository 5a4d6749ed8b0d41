// @vitest-environment node
import { beforeAll, describe, expect, it, vi } from 'vitest'
import { initEngine } from '@/engine/loader'
import { mapCsvRow, planCsvImport, readCsvRows } from '@/services/contacts/csvImport'
import { serveEngineFiles } from '../engine/engineFiles'

beforeAll(async () => {
  serveEngineFiles()
  await initEngine()
  vi.unstubAllGlobals()
})

describe('CSV rows', () => {
  it.each([
    [
      'only a mobile phone',
      { 'Mobile Phone': '0170 123 45-67' },
      { displayName: '', phones: [{ type: 'cell', value: '+491701234567' }] },
    ],
    ['no name, e-mail or phone', { Company: 'ACME', Notes: 'hello' }, null],
    [
      'emoji before the first name',
      { 'First Name': '😀 Ann', 'Last Name': '☀️Lee' },
      { firstName: 'Ann', lastName: 'Lee', displayName: 'Ann Lee' },
    ],
    ['an import marker in the name', { 'First Name': 'Importiert am 01.02.2020' }, null],
    ['a "Telefon" name', { 'First Name': 'telefon 123', 'Mobile Phone': '+1 5' }, null],
    ['more than three commas', { 'Last Name': 'a,b,c,d,e' }, null],
    [
      'a one-digit birthday',
      { 'First Name': 'Bo', Birthday: '1.2.1990' },
      { birthday: '1990-02-01' },
    ],
    [
      'name from the address',
      { 'E-mail 2 Address': 'cat@x.test' },
      { displayName: 'cat', emails: [{ type: 'home', value: 'cat@x.test' }] },
    ],
    [
      'middle name, company, title and addresses',
      {
        'First Name': 'Ann',
        'Middle Name': 'M',
        'Last Name': 'Lee',
        Company: 'ACME',
        'Job Title': 'CEO',
        'Home Street': 'Weg 1',
        'Home Street 2': 'Hof',
        'Home City': 'Graz',
        'Business Postal Code': '10115',
        'Home Country': 'AT',
      },
      {
        displayName: 'Ann M Lee',
        organization: 'ACME',
        title: 'CEO',
        addresses: [
          { type: 'home', street: 'Weg 1, Hof', city: 'Graz', country: 'AT' },
          { type: 'work', street: '', zip: '10115' },
        ],
      },
    ],
    [
      'notes without copied phone lines',
      {
        'First Name': 'Ann',
        Notes:
          'Telefon (mobil): +49 170 1234567\nHinzugefügt von WhatsApp am 1.1.\nKeep\n\n\n\nThis',
      },
      { notes: 'Keep\n\nThis' },
    ],
  ])('%s', (_, row, expected) => {
    const mapped = mapCsvRow(row as Record<string, string>)
    if (expected === null) expect(mapped).toBeNull()
    else expect(mapped).toMatchObject(expected)
  })

  it.each([
    ['commas', 'First Name,Notes\r\nAnn,"two\nlines, quoted"\r\n'],
    ['semicolons and a byte-order mark', '\uFEFFFirst Name;Notes\nAnn;"two\nlines, quoted"\n'],
  ])('reads a file with %s', (_, csv) => {
    expect(readCsvRows(csv)).toEqual([{ 'First Name': 'Ann', Notes: 'two\nlines, quoted' }])
  })

  it('counts contacts and skipped rows, leaving blank rows out', () => {
    const csv = [
      'First Name,Last Name,E-mail Address,Mobile Phone',
      'Ann,Lee,ann@x.test,',
      ',,,',
      ',,,+49 1',
      'Importiert am 2020,,x@y.test,',
      ',,,',
    ].join('\n')
    const plan = planCsvImport(csv)
    expect(plan.contacts.map((c) => c.displayName)).toEqual(['Ann Lee', ''])
    expect(plan.skipped).toBe(1)
  })
})
