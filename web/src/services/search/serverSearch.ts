// Searching on the server: the multi-mailbox search task, its results streamed as task events.
import { messageOf } from '@/bridge/failure'
import { parseZQKDictionary, processResultMessage } from '@/engine/facade'
import { ownUserState } from '@/protocol/userState'
import { currentVEXMOClient, getVEXMOClient, type ElementObject } from '@/protocol/client'
import { escapeXmlText } from '@/protocol/xml'
import {
  addResults,
  isSearchPanelOpen,
  isStateEmpty,
  newSetName,
  resetState,
  state,
} from './searchState'
import type { SearchResult } from './searchResult'
import { resultDate } from './resultDate'

export const SEARCH_TIMEOUT_MS = 60000
const TASK_REF_WAIT_MS = 500
const QUIET_WARNING_MS = 5000
const DEFAULT_FIELDS = ['From', 'To', 'Subject', 'Date', 'Size', 'FLAGS']
const LOG = '[Search]'

export interface StartSearchOptions {
  filter: string
  filterField?: string
  mailboxes?: string[]
  msgFields?: string[]
  fromFilter?: string
  toFilter?: string
  isAttachmentSearch?: boolean
  attachmentExtensionFilter?: string[]
  /** Keeps only the results it accepts, as they arrive. */
  accept?: (result: SearchResult) => boolean
}

export interface FlagSearch {
  unread?: boolean
  flagged?: boolean
  hasAttachment?: boolean
}

// The running task: its subscriptions and timers, dropped together.
interface Task {
  unsubscribe: (() => void)[]
  timeout: ReturnType<typeof setTimeout> | null
  quiet: ReturnType<typeof setTimeout> | null
  early: ElementObject[]
  accept: (result: SearchResult) => boolean
  received: number
  onRef: ((ref: string) => void) | null
}
let running: Task | null = null

function dropTask(): string | null {
  const ref = state.taskRef
  if (running) {
    for (const off of running.unsubscribe) off()
    if (running.timeout) clearTimeout(running.timeout)
    if (running.quiet) clearTimeout(running.quiet)
  }
  running = null
  return ref
}

// Errors ignored: the task may have ended, the session too.
function killTask(ref: string | null): void {
  if (!ref) return
  currentVEXMOClient()
    ?.request('taskKill', { taskRef: ref })
    .catch(() => undefined)
}

function cancelTimeout(): void {
  if (running?.timeout) clearTimeout(running.timeout)
  if (running) running.timeout = null
}

function fail(message: string): void {
  state.error = message
  state.loading = false
  cancelTimeout()
}

function payloadOf(element: ElementObject): Record<string, unknown> | null {
  const raw = element._text ?? element.data
  if (typeof raw !== 'string' || raw === '') return null
  try {
    const value: unknown = JSON.parse(raw)
    return value && typeof value === 'object' ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

/** A result message of the search task as a search result. */
export function readResultMessage(message: Record<string, unknown>): SearchResult {
  const r = processResultMessage({ _tagName: 'message', ...message })
  const flags = Array.isArray(r.flags) ? r.flags.map(String) : []
  return {
    uid: String(r.uid ?? ''),
    mailbox: String(r.mailbox ?? ''),
    from: String(r.from ?? ''),
    to: String(r.to ?? ''),
    cc: String(message.Cc ?? ''),
    subject: String(r.subject ?? ''),
    date: resultDate(r.date),
    size: Number(r.size ?? 0) || 0,
    flags,
    read: Boolean(r.read),
    flagged: Boolean(r.flagged),
    hasAttachment: Boolean(r.hasAttachment),
    labels: Array.isArray(r.labels) ? r.labels.map(String) : [],
  }
}

function finishLoading(): void {
  state.loading = false
  cancelTimeout()
}

async function fetchResults(ref: string, count: number): Promise<void> {
  const body = `<subKey key="start">0</subKey>` + `<subKey key="length">${String(count)}</subKey>`
  try {
    await getVEXMOClient().request('taskSendEvent', {
      taskRef: ref,
      eventName: 'getSearchResult',
      body,
    })
  } catch {
    fail('Failed to fetch results')
  }
}

function onReport(ref: string, payload: Record<string, unknown>): void {
  if (payload.finished) {
    state.finished = true
    cancelTimeout()
    if (state.resultsCount > 0) {
      void fetchResults(ref, state.resultsCount)
    } else {
      addResults([])
      state.loading = false
    }
    return
  }
  if (payload.closed) {
    closeSearch()
    return
  }
  if (payload.mailbox !== undefined && payload.count !== undefined) {
    state.resultsCount += Number(payload.count) || 0
    return
  }
  if (Array.isArray(payload.data) && running) {
    const batch = payload.data.map((m) => readResultMessage(m as Record<string, unknown>))
    running.received += batch.length
    addResults(batch.filter(running.accept))
    if (running.received >= state.resultsCount || payload.bottom) finishLoading()
  }
}

function onTaskEvent(element: ElementObject): void {
  if (!running) return
  if (state.taskRef === null) {
    running.early.push(element)
    return
  }
  if (element.taskRef !== state.taskRef) return
  if (running.quiet) clearTimeout(running.quiet)
  running.quiet = null
  const ref = state.taskRef
  const name = String(element.eventName ?? '')
  const text = element._text ?? ''
  if (name === 'reportSearchResult') {
    const payload = payloadOf(element)
    if (payload) onReport(ref, payload)
  } else if (name === 'searchResult') {
    const payload = payloadOf(element)
    if (Array.isArray(payload?.messages)) {
      const batch = payload.messages.map((m) => readResultMessage(m as Record<string, unknown>))
      addResults(batch.filter(running.accept))
      state.loading = false
    }
  } else if (name === 'mmIndexResult') {
    const lists = Object.values(parseZQKDictionary(text))
    state.resultsCount += lists.reduce((sum, l) => sum + l.length, 0)
  } else if (name === 'searchFinished' || name === 'searchComplete') {
    state.finished = true
    finishLoading()
  } else if (name === 'searchError') {
    fail(text || (typeof element.data === 'string' ? element.data : '') || 'Search failed')
  }
}

// The reference from the answer, else from the first "taskCreated" within a further 500 ms.
function waitForTaskRef(task: Task, answerRef: string | null): Promise<string> {
  if (answerRef) return Promise.resolve(answerRef)
  if (state.taskRef) return Promise.resolve(state.taskRef)
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      task.onRef = null
      reject(new Error('No task reference returned'))
    }, TASK_REF_WAIT_MS)
    task.onRef = (ref) => {
      clearTimeout(timer)
      task.onRef = null
      resolve(ref)
    }
  })
}

/** Starts a server search; the results of the search before stay until new ones arrive. */
export async function startSearch(options: StartSearchOptions): Promise<void> {
  if (!options.filter) throw new Error('Search filter is required')
  killTask(dropTask())
  const client = getVEXMOClient()
  const setName = newSetName()
  Object.assign(state, {
    active: true,
    loading: true,
    finished: false,
    error: null,
    taskRef: null,
    setName,
    resultsCount: 0,
    isAttachmentSearch: Boolean(options.isAttachmentSearch) || options.filterField === 'Attachment',
    attachmentExtensionFilter: options.attachmentExtensionFilter ?? [],
    attachmentContentMatches: {},
    receivedFirstResults: false,
  })
  const task: Task = {
    unsubscribe: [],
    timeout: null,
    quiet: null,
    early: [],
    accept: options.accept ?? (() => true),
    received: 0,
    onRef: null,
  }
  running = task
  task.unsubscribe.push(
    client.onAsync('taskEvent', onTaskEvent),
    client.onAsync('taskCreated', (element) => {
      if (running === task && state.taskRef === null && typeof element.taskRef === 'string') {
        state.taskRef = element.taskRef
        task.onRef?.(element.taskRef)
      }
    }),
  )
  const query: Record<string, unknown> = {
    filter: options.filter,
    filterField: options.filterField ?? '',
    mailbox: options.mailboxes ?? ['$AllMail'],
    msgFields: options.msgFields ?? DEFAULT_FIELDS,
  }
  if (options.fromFilter) query.fromFilter = options.fromFilter
  if (options.toFilter) query.toFilter = options.toFilter
  const param = JSON.stringify({ sessionid: client.getSessionId(), setName, query })
  try {
    const answer = await client.request('taskStart', {
      programName: 'multimailboxsearch',
      body: `<param>${escapeXmlText(param)}</param>`,
    })
    if (running !== task) return
    const answered = answer.data.find((e) => typeof e.taskRef === 'string')?.taskRef
    const ref = await waitForTaskRef(task, typeof answered === 'string' ? answered : null)
    if (running !== task) return
    state.taskRef = ref
    task.timeout = setTimeout(() => fail('Search timed out'), SEARCH_TIMEOUT_MS)
    task.quiet = setTimeout(
      () => console.warn(`${LOG} no event of task ${ref} for ${QUIET_WARNING_MS} ms`),
      QUIET_WARNING_MS,
    )
    for (const element of task.early.splice(0)) onTaskEvent(element)
  } catch (err) {
    if (running === task) fail(messageOf(err, 'Failed to start search'))
    throw err
  }
}

export function searchText(text: string, field: string, mailboxes?: string[]): Promise<void> {
  return startSearch({ filter: text, filterField: field, mailboxes })
}

export function searchByLabel(label: string, mailboxes?: string[]): Promise<void> {
  return startSearch({ filter: label, filterField: 'FLAGS', mailboxes })
}

export function searchByFlags(flags: FlagSearch, mailboxes?: string[]): Promise<void> {
  const filter = [
    flags.unread ? '!Seen' : '',
    flags.flagged ? 'Flagged' : '',
    flags.hasAttachment ? '$HasAttachment' : '',
  ].filter((f) => f !== '')
  if (filter.length === 0) {
    return Promise.reject(new Error('At least one flag must be specified'))
  }
  return startSearch({ filter: filter.join(','), filterField: 'FLAGS', mailboxes })
}

/** Shows results found in the page as a finished search, stopping any server task. */
export function setLocalIndexResults(
  results: readonly SearchResult[],
  attachmentSearch = false,
  extensions: string[] = [],
  contentMatches: Record<string, string[]> = {},
): void {
  killTask(dropTask())
  resetState()
  Object.assign(state, {
    active: true,
    finished: true,
    isAttachmentSearch: attachmentSearch,
    attachmentExtensionFilter: extensions,
    attachmentContentMatches: contentMatches,
  })
  addResults(results)
  state.resultsCount = state.results.length
}

/** Ends the search: its task is killed and the state cleared. */
export function closeSearch(): void {
  killTask(dropTask())
  resetState()
}

export { removeFromSearchResults } from './searchState'

ownUserState('search', {
  drop: () => {
    dropTask()
    resetState()
    isSearchPanelOpen.value = false
  },
  isEmpty: () => running === null && isStateEmpty() && !isSearchPanelOpen.value,
})
