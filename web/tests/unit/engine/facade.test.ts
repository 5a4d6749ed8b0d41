// @vitest-environment node
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'

import * as facade from '@/engine/facade'
import { engine } from '@/engine/loader'
import { exportsHeader, serveEngineFiles } from './engineFiles'

const FACADE_NAME: Record<string, string> = {
  generateTotpSecret: 'wasmGenerateTotpSecret',
  verifyTotpCode: 'wasmVerifyTotpCode',
}

// Each export's parameters and result kind, from the engine's declarations.
function declaredExports(): Map<string, { params: string[]; result: string }> {
  const header = readFileSync(exportsHeader, 'utf8')
  const names = [...header.matchAll(/^\S.* (\w+)\([^)]*\);/gm)].map((m) => m[1]!)
  const dts = readFileSync(path.join(path.dirname(exportsHeader), '../zelvo_engine.d.ts'), 'utf8')
  const declared = new Map<string, { params: string[]; result: string }>()
  for (const [, name, params, result] of dts.matchAll(/^ {2}(\w+)\(([^)]*)\): (\w+);/gm)) {
    declared.set(name!, {
      params: params ? params.split(', ').map((p) => p.split(': ')[1]!) : [],
      result: result!,
    })
  }
  expect(names.filter((n) => !declared.has(n))).toEqual([])
  return new Map(names.map((n) => [n, declared.get(n)!]))
}

const element = (
  tag: string,
  attributes: Record<string, string>,
  children: facade.EngineElement[] = [],
): facade.EngineElement => ({
  _tagName: tag,
  ...attributes,
  _children: children,
})
const field = (tag: string, text: string): facade.EngineElement => ({ _tagName: tag, _text: text })
const report = (uid: string, subject: string, flags = '') =>
  element('folderReport', { UID: uid }, [
    field('Subject', subject),
    field('E-From', 'Ann <ann@x.test>'),
    field('INTERNALDATE', '20260118T201547'),
    field('FLAGS', flags),
  ])

describe('the engine facade', () => {
  beforeAll(async () => {
    serveEngineFiles()
    await facade.initEngine()
    vi.unstubAllGlobals()
  })
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it('wraps every export of the engine under its name', () => {
    const declared = declaredExports()
    const wrapped = Object.entries(facade)
      .filter(([, value]) => typeof value === 'function')
      .map(([name]) => name)
    const expected = [...declared.keys()].map((n) => FACADE_NAME[n] ?? n)
    expect(wrapped.sort()).toEqual([...expected, 'initEngine', 'isEngineReady'].sort())
  })

  it('reaches every export, passing values and answering parsed JSON', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const calls = facade as unknown as Record<string, (...args: unknown[]) => unknown>
    const item = { _tagName: 'item' }
    for (const [name, { params, result }] of declaredExports()) {
      const args = params.map((kind) => (kind === 'number' ? 1 : kind === 'JsonText' ? item : ''))
      const answer = calls[FACADE_NAME[name] ?? name]!(...args)
      const kind = { boolean: 'boolean', number: 'number', void: 'undefined', string: 'string' }[
        result
      ]
      if (kind) expect(typeof answer, name).toBe(kind)
      else expect(typeof answer, name).not.toBe('string')
    }
  })

  it('keeps a folder of cache entries and searches it', () => {
    expect(facade.cacheInit('alice')).toBe(true)
    const stored = facade.cacheIndexAndStore(
      [report('1', 'Quarterly report', 'Seen,Work'), report('2', 'Lunch')],
      'INBOX',
      'alice',
    )
    expect(stored).toBe(2)
    expect(facade.cacheGetEmails('INBOX').map((e) => [e.uid, e.read, e.labels])).toEqual(
      expect.arrayContaining([
        ['1', true, ['Work']],
        ['2', false, []],
      ]),
    )
    const found = facade.cacheSearch({ query: 'REPORT', folder: 'INBOX' })
    expect(found.total).toBe(1)
    expect(found.results[0]!.subject).toBe('Quarterly report')
    expect(facade.cacheGetFolderMeta('INBOX')).toBeNull()
    const state = facade.cacheExportJson()
    expect(state.version).toBe(2)
    facade.cacheClearAll()
    expect(facade.cacheGetEmailCount('INBOX')).toBe(0)
    expect(facade.cacheLoadFromJson(state)).toBe(true)
    expect(facade.cacheGetEmailCount('INBOX')).toBe(2)
    expect(facade.cacheGetAllLabels()).toEqual(['Work'])
  })

  it('records attachment extensions, or only the keywords on an engine without them', () => {
    facade.cacheInit('alice')
    facade.cacheIndexAndStore([report('7', 'Invoice')], 'INBOX', 'alice')
    expect(facade.cacheEnrichAttachments('INBOX', '7', 'total due', 'invoice', ['pdf'])).toBe(true)
    expect(facade.cacheSearch({ filters: { attachmentExtensions: ['pdf'] } }).total).toBe(1)

    const e = engine() as unknown as Record<string, unknown>
    const original = e.cacheEnrichAttachments
    delete e.cacheEnrichAttachments
    try {
      facade.cacheIndexAndStore([report('8', 'Receipt')], 'INBOX', 'alice')
      expect(facade.cacheEnrichAttachments('INBOX', '8', 'paid', 'receipt', ['png'])).toBe(true)
    } finally {
      e.cacheEnrichAttachments = original
    }
    expect(facade.cacheSearch({ query: 'paid' }).results.map((r) => r.uid)).toEqual(['8'])
    expect(facade.cacheSearch({ filters: { attachmentExtensions: ['png'] } }).total).toBe(0)
  })

  it('reads summaries, answering null without UID and logging a failed read once', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(facade.parseEmailSummary(report('5', 'Hello'), 'INBOX')).toMatchObject({
      uid: '5',
      folder: 'INBOX',
      subject: 'Hello',
      date: '2026-01-18T20:15:47',
    })
    expect(facade.parseEmailSummary(element('folderReport', {}), 'INBOX')).toBeNull()
    const malformed = 42 as unknown as facade.EngineElement
    expect(facade.parseEmailSummary(malformed, 'INBOX')).toBeNull()
    expect(facade.parseEmailSummary(malformed, 'INBOX')).toBeNull()
    expect(logged).toHaveBeenCalledTimes(1)
    expect(logged.mock.calls[0]![0]).toBe('[Engine] parseEmailSummary WASM error:')
  })

  it('wraps long lines at 900 characters unless told otherwise', () => {
    const html = Array.from({ length: 300 }, (_, i) => `word${i}`).join(' ')
    const longest = (text: string) => Math.max(...text.split(/\r?\n/).map((l) => l.length))
    expect(longest(facade.wrapLongLines(html))).toBeLessThanOrEqual(900)
    expect(longest(facade.wrapLongLines(html))).toBeGreaterThan(800)
    expect(longest(facade.wrapLongLines(html, 100))).toBeLessThanOrEqual(100)
  })

  it('names the one-time code functions for the page', () => {
    const secret = facade.wasmGenerateTotpSecret()
    expect(secret).toMatch(/^[A-Z2-7]{16}$/)
    expect(facade.wasmGenerateTotpSecret()).not.toBe(secret)
    expect(facade.wasmVerifyTotpCode(secret, 'abcdef', 1)).toBe(false)
  })
})
