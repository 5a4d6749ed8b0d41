// @vitest-environment node
// The server search task as the page drives it: the request, streamed results, duplicates, a
// second search, the time limits. The engine is the real one; the protocol client a stand-in.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'

import { initEngine } from '@/engine/facade'
import { serveEngineFiles } from '../engine/engineFiles'

interface Sent {
  op: string
  attrs: Record<string, unknown>
}

const fake = vi.hoisted(() => ({
  sent: [] as { op: string; attrs: Record<string, unknown> }[],
  handlers: new Map<string, ((e: Record<string, unknown>) => void)[]>(),
  refs: 0,
  answerRef: true,
  fail: null as string | null,
}))

vi.mock('@/protocol/client', () => {
  const client = {
    getSessionId: () => 'S1',
    onAsync(name: string, handler: (e: Record<string, unknown>) => void) {
      const list = fake.handlers.get(name) ?? []
      list.push(handler)
      fake.handlers.set(name, list)
      return () => list.splice(list.indexOf(handler), 1)
    },
    async request(op: string, attrs: Record<string, unknown>) {
      fake.sent.push({ op, attrs })
      if (fake.fail === op) throw new Error(`${op} refused`)
      if (op === 'taskStart' && fake.answerRef) {
        fake.refs += 1
        return { id: 'r', data: [{ _tagName: 'taskStart', taskRef: `T${fake.refs}` }] }
      }
      return { id: 'r', data: [] }
    },
  }
  return { getVEXMOClient: () => client, currentVEXMOClient: () => client }
})

const search = await import('@/services/search/serverSearch')
const { searchState } = await import('@/services/search/searchState')
const { dropUserState } = await import('@/protocol/userState')

function emit(name: string, element: Record<string, unknown>): void {
  for (const h of [...(fake.handlers.get(name) ?? [])]) h({ _tagName: name, ...element })
}

const report = (taskRef: string, payload: unknown) =>
  emit('taskEvent', { taskRef, eventName: 'reportSearchResult', _text: JSON.stringify(payload) })

const message = (mailbox: string, uid: number, extra: Record<string, string> = {}) => ({
  UID: String(uid),
  mailbox,
  From: 'Bob <bob@example.test>',
  To: 'alice@example.test',
  Subject: `Message ${uid}`,
  Date: '20260118T201547',
  Size: '1200',
  FLAGS: 'Seen,$Label3',
  ...extra,
})

const keys = () => searchState.results.map((r) => `${r.mailbox}:${r.uid}`)
const sentOf = (op: string): Sent[] => fake.sent.filter((s) => s.op === op)

beforeAll(async () => {
  serveEngineFiles()
  await initEngine()
})

beforeEach(async () => {
  vi.useFakeTimers()
  fake.sent.length = 0
  fake.refs = 0
  fake.answerRef = true
  fake.fail = null
  await dropUserState()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('server search', () => {
  it('sends the query escaped inside <param>, with the defaults', async () => {
    await search.searchText('a<b & c', 'Subject', ['INBOX', 'Projects/2026'])
    const [start] = sentOf('taskStart')
    expect(start?.attrs.programName).toBe('multimailboxsearch')
    const body = String(start?.attrs.body)
    expect(body).toMatch(/^<param>[^<>]*<\/param>$/)
    const json = body
      .slice('<param>'.length, -'</param>'.length)
      .replace(/&lt;/g, '<')
      .replace(/&gt;/g, '>')
      .replace(/&amp;/g, '&')
    expect(JSON.parse(json)).toEqual({
      sessionid: 'S1',
      setName: searchState.setName,
      query: {
        filter: 'a<b & c',
        filterField: 'Subject',
        mailbox: ['INBOX', 'Projects/2026'],
        msgFields: ['From', 'To', 'Subject', 'Date', 'Size', 'FLAGS'],
      },
    })
    expect(searchState.setName).toMatch(/^search_\d+_[0-9a-z]{6}$/)
    expect(searchState).toMatchObject({ active: true, loading: true, taskRef: 'T1' })
  })

  it('streams counts, asks for the results once finished, lists each message once', async () => {
    await search.searchText('budget', '')
    report('T1', { mailbox: 'INBOX', count: 2 })
    report('T1', { nextMailbox: 'Archive' })
    report('T1', { mailbox: 'Archive', count: 1 })
    report('T9', { mailbox: 'INBOX', count: 40 })
    report('T1', { finished: true })
    expect(searchState.resultsCount).toBe(3)
    expect(searchState.finished).toBe(true)
    const [ask] = sentOf('taskSendEvent')
    expect(ask?.attrs).toEqual({
      taskRef: 'T1',
      eventName: 'getSearchResult',
      body: '<subKey key="start">0</subKey><subKey key="length">3</subKey>',
    })
    report('T1', { data: [message('INBOX', 1), message('INBOX', 2)] })
    expect(searchState.loading).toBe(true)
    report('T1', { data: [message('INBOX', 2), message('Archive', 1)] })
    expect(keys()).toEqual(['INBOX:1', 'INBOX:2', 'Archive:1'])
    expect(searchState.loading).toBe(false)
    expect(searchState.results[0]).toMatchObject({
      uid: '1',
      from: 'Bob <bob@example.test>',
      subject: 'Message 1',
      size: 1200,
      read: true,
      labels: ['$Label3'],
      date: new Date(2026, 0, 18, 20, 15, 47),
    })
  })

  it('a second search kills the first task and keeps its results until new ones come', async () => {
    await search.searchText('first', '')
    report('T1', { mailbox: 'INBOX', count: 1 })
    report('T1', { finished: true })
    report('T1', { data: [message('INBOX', 7)] })
    await search.searchText('second', '')
    expect(sentOf('taskKill').map((s) => s.attrs.taskRef)).toEqual(['T1'])
    expect(keys()).toEqual(['INBOX:7'])
    expect(searchState.loading).toBe(true)
    report('T1', { data: [message('INBOX', 8)] })
    expect(keys()).toEqual(['INBOX:7'])
    report('T2', { mailbox: 'INBOX', count: 1 })
    report('T2', { finished: true })
    report('T2', { data: [message('INBOX', 9)], bottom: true })
    expect(keys()).toEqual(['INBOX:9'])
  })

  it('a search that finds nothing clears the earlier results', async () => {
    await search.searchText('first', '')
    report('T1', { mailbox: 'INBOX', count: 1 })
    report('T1', { finished: true })
    report('T1', { data: [message('INBOX', 7)] })
    await search.searchText('nothing', '')
    report('T2', { finished: true })
    expect(keys()).toEqual([])
    expect(searchState).toMatchObject({ loading: false, finished: true })
    expect(sentOf('taskSendEvent')).toHaveLength(1)
  })

  it('other event forms: searchResult, mmIndexResult, searchComplete, searchError', async () => {
    await search.searchText('x1', '')
    emit('taskEvent', {
      taskRef: 'T1',
      eventName: 'mmIndexResult',
      _text: '{"INBOX"=(#1,#2);"Sent"=(#4);}',
    })
    expect(searchState.resultsCount).toBe(3)
    emit('taskEvent', {
      taskRef: 'T1',
      eventName: 'searchResult',
      _text: JSON.stringify({ messages: [message('INBOX', 1), message('INBOX', 1)] }),
    })
    expect(keys()).toEqual(['INBOX:1'])
    emit('taskEvent', { taskRef: 'T1', eventName: 'searchComplete' })
    expect(searchState).toMatchObject({ finished: true, loading: false })
    await search.searchText('x2', '')
    emit('taskEvent', { taskRef: 'T2', eventName: 'searchError', _text: 'index busy' })
    expect(searchState).toMatchObject({ error: 'index busy', loading: false })
  })

  it('times out after 60 s without completion; warns after 5 s without events', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await search.searchText('slow', '')
    await vi.advanceTimersByTimeAsync(5000)
    expect(warn).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(54999)
    expect(searchState.error).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(searchState).toMatchObject({ error: 'Search timed out', loading: false })
    warn.mockRestore()
  })

  it('takes the task reference from taskCreated, else fails after 500 ms', async () => {
    fake.answerRef = false
    const started = search.searchText('abc', '')
    await vi.advanceTimersByTimeAsync(100)
    emit('taskCreated', { taskRef: 'C1', programName: 'multimailboxsearch' })
    await started
    expect(searchState.taskRef).toBe('C1')

    const lost = search.searchText('def', '')
    const outcome = expect(lost).rejects.toThrow('No task reference returned')
    await vi.advanceTimersByTimeAsync(600)
    await outcome
    expect(searchState).toMatchObject({ error: 'No task reference returned', loading: false })
  })

  it('refusals: no filter, no flag, a failing start, a failing fetch', async () => {
    await expect(search.startSearch({ filter: '' })).rejects.toThrow('Search filter is required')
    await expect(search.searchByFlags({})).rejects.toThrow('At least one flag must be specified')
    await search.searchByFlags({ unread: true, hasAttachment: true }, ['INBOX'])
    expect(String(sentOf('taskStart')[0]?.attrs.body)).toContain('!Seen,$HasAttachment')
    fake.fail = 'taskStart'
    await expect(search.searchText('abc', '')).rejects.toThrow('taskStart refused')
    expect(searchState).toMatchObject({ error: 'taskStart refused', loading: false })
    fake.fail = 'taskSendEvent'
    await search.searchText('abc', '')
    report('T2', { mailbox: 'INBOX', count: 1 })
    report('T2', { finished: true })
    await vi.advanceTimersByTimeAsync(0)
    expect(searchState.error).toBe('Failed to fetch results')
  })

  it('local results are a finished search; closing kills the task', async () => {
    await search.searchText('abc', '')
    const local = [1, 2, 2].map((uid) => ({
      uid: String(uid),
      mailbox: 'INBOX',
      from: '',
      to: '',
      cc: '',
      subject: 's',
      date: null,
      size: 0,
      flags: [],
      read: false,
      flagged: false,
      hasAttachment: false,
      labels: [],
    }))
    search.setLocalIndexResults(local, true, ['pdf'], { 'INBOX:1': ['a.pdf'] })
    expect(sentOf('taskKill').map((s) => s.attrs.taskRef)).toEqual(['T1'])
    expect(searchState).toMatchObject({
      active: true,
      loading: false,
      finished: true,
      resultsCount: 2,
      isAttachmentSearch: true,
      attachmentExtensionFilter: ['pdf'],
    })
    search.removeFromSearchResults('INBOX', ['1'])
    expect(keys()).toEqual(['INBOX:2'])
    search.closeSearch()
    expect(searchState).toMatchObject({ active: false, results: [] })
  })
})
