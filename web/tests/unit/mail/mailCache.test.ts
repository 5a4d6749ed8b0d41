import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  closeDesktopCache,
  desktopCacheShown,
  initDesktopCache,
  isDesktopCacheReady,
  SAVE_SPACING,
  saveDesktopCache,
} from '@/services/mail/cache/desktopCache'
import {
  cacheEmails,
  getCachedEmails,
  setCacheUsername,
  updateCachedEmail,
} from '@/services/mail/cache/mailCache'
import { cleanJson } from '@/services/mail/cache/recordCodec'
import { cacheGetEmailCount } from '@/engine/facade'
import type { MailMessage } from '@/services/mail/types'
import { files, reads, writes } from './nativeStub'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
// A write of the cache file waits while `writing.hold` is set, as a big file's does.
const writing = vi.hoisted(() => ({ hold: null as Promise<void> | null }))
vi.mock('@/bridge/native', async (original) => {
  const stub = await import('./nativeStub')
  return {
    ...(await original<typeof import('@/bridge/native')>()),
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === 'write_cache_file' && writing.hold) await writing.hold
      return stub.invoke(cmd, args)
    },
    isDesktopHost: () => true,
  }
})

// The file's pieces are cut here in the test's thread, two rows a piece; from piece `holdFrom` on
// each waits for `gate`, as a big file's pieces come one after the other.
const slicing = vi.hoisted(() => ({ holdFrom: Infinity, gate: Promise.resolve(), broken: false }))
vi.mock('@/services/mail/cache/cacheFileReader', async () => {
  const { cacheFileSlices } = await import('@/services/mail/cache/cacheFileSlices')
  return {
    readCacheSlices: async function* (text: string, folder: string) {
      if (slicing.broken) throw new Error('Worker is not defined')
      let n = 0
      for (const slice of cacheFileSlices(text, folder, { first: 2, rows: 2 })) {
        if (n++ >= slicing.holdFrom) await slicing.gate
        yield slice
      }
    },
  }
})

// Holds the file's pieces from the second on until the returned function is called.
function holdPieces(): () => void {
  let release = (): void => undefined
  slicing.holdFrom = 1
  slicing.gate = new Promise((resolve) => (release = resolve))
  return () => {
    slicing.holdFrom = Infinity
    release()
  }
}

// Holds the next writes until the returned function is called.
function holdWrites(): () => void {
  let finish = (): void => undefined
  writing.hold = new Promise((resolve) => (finish = resolve))
  return () => {
    writing.hold = null
    finish()
  }
}

const summary = (uid: string, date: string): MailMessage => ({
  uid,
  folder: 'INBOX',
  from: 'Bob <bob@example.test>',
  to: 'alice@example.test',
  toList: ['alice@example.test'],
  subject: `Subject ${uid}`,
  date,
  size: 10,
  flags: [],
  hasAttachment: false,
  read: false,
  flagged: false,
})

beforeEach(async () => {
  vi.useFakeTimers()
  files.clear()
  writes.length = 0
  reads.length = 0
  setCacheUsername('alice')
})
afterEach(async () => {
  await closeDesktopCache()
  vi.useRealTimers()
})

describe('desktop mail cache', () => {
  it('saves 2 s after a run of changes, once, and only when something changed', async () => {
    expect(await initDesktopCache('alice')).toBe(true)
    await cacheEmails('INBOX', [summary('1', '2026-01-01T10:00:00Z')])
    await vi.advanceTimersByTimeAsync(1000)
    await cacheEmails('INBOX', [summary('2', '2026-01-02T10:00:00Z')])
    await vi.advanceTimersByTimeAsync(999)
    expect(writes).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(writes).toEqual(['/cache/alice_cache.json'])
    await updateCachedEmail('INBOX', '9', { flags: ['Seen'] })
    await vi.advanceTimersByTimeAsync(5000)
    expect(writes).toHaveLength(1)
    await updateCachedEmail('INBOX', '1', { flags: ['Seen'] })
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes).toHaveLength(2)
  })

  it('keeps a change made while the file is written for the next save, and retries a failed write', async () => {
    await initDesktopCache('alice')
    await cacheEmails('INBOX', [summary('1', '2026-01-01T10:00:00Z')])
    const path = '/cache/alice_cache.json'
    const set = files.set.bind(files)
    files.set = (key, value) => {
      files.set = set
      void updateCachedEmail('INBOX', '1', { flags: ['Flagged'] })
      return set(key, value)
    }
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes).toHaveLength(1)
    expect(files.get(path)).not.toContain('Flagged')
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes).toHaveLength(2)
    expect(files.get(path)).toContain('Flagged')

    files.set = () => {
      files.set = set
      throw new Error('No space left on device (os error 28)')
    }
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await updateCachedEmail('INBOX', '1', { flags: ['Seen'] })
    await vi.advanceTimersByTimeAsync(2000)
    expect(error).toHaveBeenCalledWith('[DesktopCache] save failed:', expect.any(Error))
    await closeDesktopCache()
    expect(files.get(path)).toContain('Seen')
  })

  it('joins every save asked for while one runs into the one save after it', async () => {
    await initDesktopCache('alice')
    await cacheEmails('INBOX', [summary('1', '2026-01-01T10:00:00Z')])
    const release = holdWrites()
    const first = saveDesktopCache()
    await vi.advanceTimersByTimeAsync(0)
    await updateCachedEmail('INBOX', '1', { flags: ['Seen'] })
    const next = [saveDesktopCache(), saveDesktopCache(), saveDesktopCache()]
    expect(next[1]).toBe(next[0])
    expect(next[2]).toBe(next[0])
    release()
    expect(await first).toBe(true)
    expect(await next[0]).toBe(true)
    expect(writes).toHaveLength(2)
    expect(files.get('/cache/alice_cache.json')).toContain('Seen')
  })

  it('saves a file whose save took long less often', async () => {
    await initDesktopCache('alice')
    const release = holdWrites()
    await cacheEmails('INBOX', [summary('1', '2026-01-01T10:00:00Z')])
    await vi.advanceTimersByTimeAsync(2000)
    // the save runs for 10 s
    await vi.advanceTimersByTimeAsync(10000)
    release()
    await vi.advanceTimersByTimeAsync(0)
    expect(writes).toHaveLength(1)
    await updateCachedEmail('INBOX', '1', { flags: ['Seen'] })
    await vi.advanceTimersByTimeAsync(SAVE_SPACING * 10000 - 1)
    expect(writes).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(writes).toHaveLength(2)
  })

  it('loads a file that starts with a byte-order mark; a paged read gives the newest first', async () => {
    await initDesktopCache('alice')
    await cacheEmails('INBOX', [
      summary('1', '2026-01-01T10:00:00Z'),
      summary('2', '2026-01-03T10:00:00Z'),
      summary('3', '2026-01-02T10:00:00Z'),
    ])
    await closeDesktopCache()
    const path = '/cache/alice_cache.json'
    files.set(path, `\ufeff${files.get(path) ?? ''}`)
    expect(await initDesktopCache('alice')).toBe(true)
    expect((await getCachedEmails('INBOX', 2)).map((m) => m.uid)).toEqual(['2', '3'])
    expect((await getCachedEmails('INBOX')).map((m) => m.uid).sort()).toEqual(['1', '2', '3'])
  })

  it('reads the file once for the start and the sign-in; a close while it is read leaves none', async () => {
    const first = initDesktopCache('alice')
    const second = initDesktopCache('alice')
    expect([await first, await second]).toEqual([true, true])
    expect(reads).toEqual(['/cache/alice_cache.json'])
    await closeDesktopCache()

    const closedMeanwhile = initDesktopCache('alice')
    await closeDesktopCache()
    expect(await closedMeanwhile).toBe(false)
    expect(isDesktopCacheReady()).toBe(false)
    expect(await initDesktopCache('alice')).toBe(true)
    expect(reads).toHaveLength(3)
  })

  it('shows the newest rows of a big file before the rest is in, and saves nothing of a part', async () => {
    const path = '/cache/alice_cache.json'
    await initDesktopCache('alice')
    await cacheEmails(
      'INBOX',
      ['3', '1', '7', '5', '2', '6', '4'].map((uid) => summary(uid, `2026-01-0${uid}T10:00:00Z`)),
    )
    await closeDesktopCache()
    const kept = files.get(path)
    writes.length = 0

    let release = holdPieces()
    const done = initDesktopCache('alice')
    expect(await desktopCacheShown('alice')).toBe(true)
    expect(isDesktopCacheReady()).toBe(false)
    expect((await getCachedEmails('INBOX')).map((m) => m.uid)).toEqual(['7', '6'])
    // a change while the rest loads is kept, and saved once the whole file is in
    await updateCachedEmail('INBOX', '7', { flags: ['Seen'] })
    await vi.advanceTimersByTimeAsync(5000)
    expect(writes).toHaveLength(0)
    release()
    expect(await done).toBe(true)
    expect((await getCachedEmails('INBOX')).map((m) => m.uid)).toEqual([
      '7',
      '6',
      '5',
      '4',
      '3',
      '2',
      '1',
    ])
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes).toHaveLength(1)
    expect(JSON.parse(files.get(path) ?? '').folders.INBOX.emails['7'].flags).toEqual(['Seen'])
    await closeDesktopCache()

    // a sign-out midway leaves no rows in the page and the file as it was
    const before = files.get(path)
    release = holdPieces()
    const given = initDesktopCache('alice')
    expect(await desktopCacheShown('alice')).toBe(true)
    await closeDesktopCache()
    release()
    expect(await given).toBe(false)
    expect(cacheGetEmailCount('INBOX')).toBe(0)
    expect(files.get(path)).toBe(before)
    expect(writes).toHaveLength(1)
    expect(kept).not.toBe(before)
  })

  it('loads the file in one piece when it cannot be cut', async () => {
    await initDesktopCache('alice')
    await cacheEmails('INBOX', [summary('1', '2026-01-01T10:00:00Z')])
    await closeDesktopCache()
    slicing.broken = true
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    try {
      expect(await initDesktopCache('alice')).toBe(true)
    } finally {
      slicing.broken = false
    }
    expect(warn).toHaveBeenCalledWith(
      '[DesktopCache] the cache file was not cut into pieces:',
      'Worker is not defined',
    )
    expect((await getCachedEmails('INBOX')).map((m) => m.uid)).toEqual(['1'])
  })

  it('starts empty when the file does not decode', async () => {
    files.set('/cache/alice_cache.json', '{not json')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(await initDesktopCache('alice')).toBe(true)
    expect(warn).toHaveBeenCalledWith(
      '[DesktopCache] Failed to parse cache file, initializing fresh',
    )
    expect(await getCachedEmails('INBOX')).toEqual([])
  })
})

describe('record encoding', () => {
  it('leaves out framework keys and objects met a second time', () => {
    const shared = { a: 1 }
    const value: Record<string, unknown> = {
      __v_skip: true,
      __ob__: {},
      keep: shared,
      again: shared,
    }
    value.self = value
    expect(JSON.parse(cleanJson(value))).toEqual({ keep: { a: 1 } })
  })
})
