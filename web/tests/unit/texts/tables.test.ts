import { afterEach, describe, expect, it } from 'vitest'
import { en } from '@/texts/en'
import { de } from '@/texts/de'
import { setLocale, t, translate } from '@/texts/i18n'
import englishList from '../../fixtures/text-keys-en.txt?raw'
import germanList from '../../fixtures/text-keys-de.txt?raw'

function keyList(text: string): string[] {
  return text.split('\n').filter((line) => line !== '')
}

function flatTexts(table: Record<string, Record<string, unknown>>): Map<string, unknown> {
  const flat = new Map<string, unknown>()
  for (const [group, texts] of Object.entries(table)) {
    for (const [name, text] of Object.entries(texts)) flat.set(`${group}.${name}`, text)
  }
  return flat
}

const englishKeys = keyList(englishList)
const germanKeys = keyList(germanList)
const english = flatTexts(en)
const german = flatTexts(de)
const onlyEnglish = englishKeys.filter((key) => !german.has(key))
const onlyGerman = germanKeys.filter((key) => !english.has(key))

afterEach(() => setLocale('en'))

describe('text tables', () => {
  it.each([
    ['English', english, englishKeys, 1589],
    ['German', german, germanKeys, 1564],
  ])('%s has exactly the listed keys', (_name, table, keys, count) => {
    expect(keys).toHaveLength(count)
    expect([...table.keys()].sort()).toEqual(keys)
  })

  it('has 33 groups in each language', () => {
    expect(Object.keys(en)).toHaveLength(33)
    expect(Object.keys(de)).toEqual(Object.keys(en))
  })

  it('holds only non-empty texts', () => {
    for (const [key, text] of [...english, ...german]) {
      expect(typeof text === 'string' && text.trim() !== '', key).toBe(true)
    }
  })

  it('lacks 31 English keys in German and adds 6 of its own', () => {
    expect(onlyEnglish).toHaveLength(31)
    expect(onlyEnglish).toContain('compose.smimeKeyLocked')
    expect(onlyGerman).toEqual([
      'editor.done',
      'editor.ok',
      'editor.yes',
      'settings.devices',
      'settings.devicesPlaceholder',
      'settings.navDevices',
    ])
  })

  it('keeps the same placeholders in both languages', () => {
    const placeholders = (text: string) => (text.match(/\^\d+|\{\w+\}/g) ?? []).sort()
    for (const [key, text] of german) {
      const source = english.get(key)
      if (typeof source !== 'string' || typeof text !== 'string') continue
      expect(placeholders(text), key).toEqual(placeholders(source))
    }
  })
})

describe('lookup across the tables', () => {
  it('shows English for the keys German lacks', () => {
    setLocale('de')
    expect(t('compose.smimeKeyLocked')).toBe(english.get('compose.smimeKeyLocked'))
    for (const key of onlyEnglish) expect(translate(key)).toBe(english.get(key))
  })

  it('shows the German-only keys as themselves in English', () => {
    for (const key of onlyGerman) expect(translate(key)).toBe(key)
    setLocale('de')
    for (const key of onlyGerman) expect(translate(key)).toBe(german.get(key))
  })

  it.each([
    ['en', 'On 1 May, Ann wrote:'],
    ['de', 'Am 1 May schrieb Ann:'],
  ])('fills the named placeholders of the reply header in %s', (code, expected) => {
    setLocale(code)
    expect(t('settings.replyHeaderDefault', { date: '1 May', from: 'Ann' })).toBe(expected)
  })

  it.each([
    ['en', 'files.failedUpload', ['a.pdf'], 'Failed to upload a.pdf'],
    ['de', 'files.failedUpload', ['a.pdf'], 'Hochladen von a.pdf fehlgeschlagen'],
    ['en', 'files.deleteConfirm', ['a.pdf'], 'Delete "a.pdf"?'],
    ['de', 'files.deleteConfirm', ['a.pdf'], '"a.pdf" löschen?'],
    ['de', 'files.failedCreateDocument', ['x'], 'Failed to create document: x'],
    [
      'de',
      'subscribe.noSharedFound',
      ['calendars', 'bob'],
      'Keine freigegebenen calendars von bob gefunden',
    ],
    ['en', 'import.progress', [3, 9], 'Importing 3 of 9'],
  ])('%s %s with %j', (code, key, values, expected) => {
    setLocale(code)
    expect(translate(key, values)).toBe(expected)
  })
})
