// The storage rules that need no server: path forms, rights texts and presets, names, sizes, the
// compact lock times and the access passwords of new links.
import { describe, expect, it } from 'vitest'

import {
  childPath,
  compactLocal,
  formatRightsStr,
  formatSize,
  isBrowserViewable,
  isImageFile,
  isOfficeDocument,
  listingDirectory,
  lockOwnerOf,
  newAccessPassword,
  parseCompact,
  presetOfRights,
  serverPath,
  withExtension,
} from '@/services/files/paths'
import { firstLiveLock } from '@/services/files/indexRows'

describe('path forms', () => {
  it.each([
    ['Documents/a.txt', '/Documents/a.txt'],
    ['/Documents/a.txt', '/Documents/a.txt'],
    ['~bob@example.test/Shared/a.txt', '~bob@example.test/Shared/a.txt'],
    ['', '/'],
  ])('the server gets %j as %j', (given, sent) => {
    expect(serverPath(given)).toBe(sent)
  })

  it.each([
    ['/', undefined],
    ['Documents', '/Documents'],
    ['/Documents', '/Documents'],
    ['~bob/Shared', '~bob/Shared'],
  ])('a listing of %j names the directory %j', (dir, sent) => {
    expect(listingDirectory(dir)).toBe(sent)
  })

  it('puts a root entry right under "/"', () => {
    expect(childPath('/', 'a.txt')).toBe('/a.txt')
    expect(childPath('/Docs/', 'a.txt')).toBe('/Docs/a.txt')
  })

  it('adds the domain to a lock owner only when the name has none', () => {
    expect(lockOwnerOf('alice', 'example.test')).toBe('alice@example.test')
    expect(lockOwnerOf('alice@corp.test', 'example.test')).toBe('alice@corp.test')
  })
})

describe('rights', () => {
  it.each([
    ['', 'None'],
    ['l', 'Custom'],
    ['lr', 'Read'],
    ['lrw', 'Read, Write'],
    ['lrwda', 'Read, Write, Admin'],
    ['wa', 'Write, Admin'],
    ['xd', 'Custom'],
  ])('%j reads as %j', (rights, text) => {
    expect(formatRightsStr(rights)).toBe(text)
  })

  it.each([
    ['l', 'l'],
    ['lr', 'lr'],
    ['rl', 'lr'],
    ['wrl', 'lrw'],
    ['lrw', 'lrw'],
    ['adwrl', 'lrwda'],
    ['lrwdax', 'lrwda'],
    ['r', 'custom'],
    ['lrd', 'custom'],
    ['', 'custom'],
  ])('%j is the preset %j', (rights, preset) => {
    expect(presetOfRights(rights)).toBe(preset)
  })
})

describe('names and sizes', () => {
  it.each([
    ['Budget', '.xlsx', 'Budget.xlsx'],
    ['Budget.xlsx', '.xlsx', 'Budget.xlsx'],
    ['Budget.XLSX', '.xlsx', 'Budget.XLSX'],
    ['Budget.xlsx.bak', '.xlsx', 'Budget.xlsx.bak.xlsx'],
  ])('%j with %j is %j', (name, ext, result) => {
    expect(withExtension(name, ext)).toBe(result)
  })

  it.each([
    ['report.DOCX', { office: true, viewable: false, image: false }],
    ['photo.jpeg', { office: false, viewable: true, image: true }],
    ['icon.ico', { office: false, viewable: false, image: true }],
    ['notes.txt', { office: false, viewable: true, image: false }],
    ['archive', { office: false, viewable: false, image: false }],
  ])('%j is classified', (name, kinds) => {
    expect({
      office: isOfficeDocument(name),
      viewable: isBrowserViewable(name),
      image: isImageFile(name),
    }).toEqual(kinds)
  })

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [2048, '2 KB'],
    [1536 * 1024, '1.5 MB'],
    [100 * 1024 ** 3, '100.0 GB'],
  ])('%d bytes show as %j', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })
})

describe('lock times', () => {
  it('writes local time and reads it back; "Z" reads as UTC', () => {
    const at = new Date(2026, 11, 18, 9, 5, 7).getTime()
    expect(compactLocal(at)).toBe('20261218T090507')
    expect(parseCompact('20261218T090507')).toBe(at)
    expect(parseCompact('20261218T090507Z')).toBe(Date.UTC(2026, 11, 18, 9, 5, 7))
    expect(parseCompact('soon')).toBeNull()
  })
})

describe('access passwords', () => {
  it('are eight letters or digits, new each time', () => {
    const drawn = Array.from({ length: 50 }, () => newAccessPassword())
    for (const p of drawn) expect(p).toMatch(/^[A-Za-z0-9]{8}$/)
    expect(new Set(drawn).size).toBe(drawn.length)
  })
})

describe('locks in the index', () => {
  const now = Date.UTC(2026, 11, 18, 10, 0, 0)
  it.each([
    ['none', '[]', undefined],
    ['an expired one', '[{"owner":"bob","expires":"20261218T095959Z"}]', undefined],
    ['one without an end', '[{"owner":"bob"}]', 'bob'],
    [
      'an expired one before a live one',
      '[{"owner":"old","expires":"20261218T090000Z"},{"owner":"bob","expires":"20261218T100500Z"}]',
      'bob',
    ],
    ['an unreadable text', '{', undefined],
  ])('%s', (_case, locks, owner) => {
    expect(firstLiveLock(locks, now)?.owner).toBe(owner)
  })
})
