import { describe, expect, it, vi } from 'vitest'
import { loadOlderHistory } from '@/services/chat/history'
import {
  HISTORY_CHUNK_BYTES,
  historyFileName,
  readChunkBefore,
  type ReadLogBytes,
} from '@/services/chat/historyLog'
import { historyMessages, mergeHistory, parseHistoryLine } from '@/services/chat/historyLines'
import type { Chat, ChatMessage } from '@/services/chat/types'

const encoder = new TextEncoder()

/** A reader over bytes in memory that counts its reads. */
function memoryReader(bytes: Uint8Array) {
  const reads: [number, number][] = []
  const read: ReadLogBytes = async (position, limit) => {
    reads.push([position, limit])
    return { bytes: bytes.slice(position, position + limit), fileSize: bytes.length }
  }
  return { read, reads }
}

async function readAllBackwards(bytes: Uint8Array): Promise<string[]> {
  const { read } = memoryReader(bytes)
  const chunks: string[][] = []
  let position = bytes.length
  while (position > 0) {
    const chunk = await readChunkBefore(read, position)
    expect(chunk.start).toBeLessThan(position)
    chunks.unshift(chunk.lines)
    position = chunk.start
  }
  return chunks.flat()
}

describe('history lines', () => {
  it.each<[string, string, ReturnType<typeof parseHistoryLine>]>([
    ['a short time', '20260105T1200\t<\thi', null],
    ['fewer than three fields', '20260105T120000\t<', null],
    [
      'a received line',
      '20260105T120000\t<\thello',
      {
        time: '20260105T120000',
        timestamp: new Date(2026, 0, 5, 12, 0, 0),
        incoming: true,
        sender: '',
        text: 'hello',
      },
    ],
    [
      'tabs inside the text',
      '20260105T120000\t>\ta\tb\tc',
      expect.objectContaining({ incoming: false, text: 'a\tb\tc' }),
    ],
    [
      'a named sender',
      '20260105T120000\t<\t<carol@x>rest of it',
      expect.objectContaining({ sender: 'carol@x', text: 'rest of it' }),
    ],
    ['quotes removed', '20260105T120000\t<\t"quoted"', expect.objectContaining({ text: 'quoted' })],
    [
      'a sender before a quoted text',
      '20260105T120000\t<\t<d@x>"q"',
      expect.objectContaining({ sender: 'd@x', text: 'q' }),
    ],
  ])('%s', (_case, line, expected) => {
    expect(parseHistoryLine(line)).toEqual(expected)
  })

  it('addresses messages: received from the named sender or the peer, sent to the peer', () => {
    const [a, b, c] = historyMessages(
      ['20260105T120000\t<\thi', '20260105T120001\t<\t<g@x>yo', '20260105T120002\t>\tback'],
      'peer@x',
      'me',
    )
    expect([a?.from, a?.to, b?.from, c?.from, c?.to]).toEqual([
      'peer@x',
      'me',
      'g@x',
      'me',
      'peer@x',
    ])
    expect(a).toMatchObject({ id: 'hist-20260105T120000-0', read: true, delivered: true })
  })

  it.each([
    [119000, 1],
    [121000, 2],
  ])('a history line %i ms from a live message with its text shows %i time(s)', (gap, count) => {
    const live: ChatMessage = {
      ...(historyMessages(['20260105T120000\t<\tsame'], 'p', 'me')[0] as ChatMessage),
      id: 'msg-1',
      timestamp: new Date(new Date(2026, 0, 5, 12, 0, 0).getTime() + gap),
    }
    const history = historyMessages(
      ['20260105T120000\t<\tsame', '20260105T120000\t>\tsame'],
      'p',
      'me',
    )
    const merged = mergeHistory([live], history)
    expect(merged.filter((m) => m.incoming && m.body === 'same')).toHaveLength(count)
    expect(merged.filter((m) => !m.incoming)).toHaveLength(1)
  })
  it('keeps the same text twice in the log: only live messages hide history lines', () => {
    const newer = historyMessages(['20260105T120030\t<\tok'], 'p', 'me')
    const older = historyMessages(['20260105T120000\t<\tok'], 'p', 'me')
    expect(mergeHistory(newer, older).map((m) => m.body)).toEqual(['ok', 'ok'])
  })
})

describe('reading a log backwards', () => {
  it('gives back the file exactly when multibyte lines straddle every chunk boundary', async () => {
    // Lines of varying length in several scripts: over the file, chunk boundaries land on every
    // byte of a line and inside two-, three- and four-byte characters.
    const words = ['Grüße', 'привет', '你好世界', '🙂🎉', 'plain']
    const lines = Array.from(
      { length: 900 },
      (_, i) =>
        `20260105T12${String(i % 60).padStart(2, '0')}00\t<\t${(words[i % 5] ?? '').repeat(1 + (i % 7))}#${i}`,
    )
    const text = `${lines.join('\n')}\n`
    expect(await readAllBackwards(encoder.encode(text))).toEqual(lines)
  })

  it('widens the read for a line longer than a chunk', async () => {
    const long = 'ä'.repeat(HISTORY_CHUNK_BYTES * 1.5)
    const lines = ['first', long, 'last']
    const bytes = encoder.encode(`${lines.join('\n')}\n`)
    const { read, reads } = memoryReader(bytes)
    const newest = await readChunkBefore(read, bytes.length)
    expect(newest.lines).toEqual(['last'])
    const middle = await readChunkBefore(read, newest.start)
    expect(middle.lines.at(-1)).toBe(long)
    expect(middle.lines.every((line) => lines.includes(line))).toBe(true)
    expect(await readAllBackwards(bytes)).toEqual(lines)
    expect(reads.length).toBeGreaterThan(2)
  })

  it('keeps a file without a last line break whole', async () => {
    expect(await readAllBackwards(encoder.encode('a\t<\tb\nc\t<\td'))).toEqual([
      'a\t<\tb',
      'c\t<\td',
    ])
  })
})

describe('a chat history step', () => {
  const chat = (peer: string): Chat => ({
    id: peer,
    peer,
    name: peer,
    type: 'direct',
    messages: [],
    unread: 0,
    composing: false,
    lastMessage: '',
    lastUpdated: new Date(),
    pinned: false,
    muted: false,
    historyLoaded: false,
    logFileSize: 0,
    logPosition: 0,
    sizeKnown: false,
  })

  it.each(['../bob', 'a/b', 'a\\b', '.', '..', 'x\u0000y', 'x\ny', ''])(
    'reads nothing for the peer %j and counts its history complete',
    async (peer) => {
      const reader = vi.fn()
      const c = chat(peer)
      expect(historyFileName(peer)).toBeNull()
      await loadOlderHistory(c, 'me', reader)
      expect(reader).not.toHaveBeenCalled()
      expect(c.historyLoaded).toBe(true)
    },
  )

  it('learns the size from one byte, then pages back chunk by chunk to the start', async () => {
    const lines = Array.from(
      { length: 300 },
      (_, i) =>
        `20260105T12${String(Math.floor(i / 60)).padStart(2, '0')}${String(i % 60).padStart(2, '0')}\t>\tline ${i}`,
    )
    const { read, reads } = memoryReader(encoder.encode(`${lines.join('\n')}\n`))
    const names: string[] = []
    const c = chat('bob@example.test')
    let steps = 0
    while (!c.historyLoaded) {
      await loadOlderHistory(c, 'me', (name) => (names.push(name), read))
      steps += 1
    }
    expect(reads[0]).toEqual([0, 1])
    expect(steps).toBeGreaterThan(1)
    expect(new Set(names)).toEqual(new Set(['private/IM/bob@example.test.log']))
    expect(c.messages.map((m) => m.body)).toEqual(lines.map((_, i) => `line ${i}`))
  })

  it.each([
    ['file not found: private/IM/x.log', true],
    ['unknown peer', true],
    ['connection reset', false],
  ])('a failure "%s" marks the history complete: %s', async (message, complete) => {
    const c = chat('x')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await loadOlderHistory(c, 'me', () => () => Promise.reject(new Error(message)))
    expect(c.historyLoaded).toBe(complete)
    expect(warn).toHaveBeenCalledTimes(complete ? 0 : 1)
    warn.mockRestore()
  })
})
