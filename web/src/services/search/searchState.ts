// The one search state the message list shows instead of a folder, whatever searched.
import { computed, reactive, readonly, ref, shallowReactive } from 'vue'

import type { MailContent } from '@/services/mail/types'
import { resultKey, type SearchResult } from './searchResult'

export interface SearchStateRecord {
  active: boolean
  loading: boolean
  finished: boolean
  error: string | null
  taskRef: string | null
  setName: string
  resultsCount: number
  results: SearchResult[]
  isAttachmentSearch: boolean
  attachmentExtensionFilter: string[]
  attachmentContentMatches: Record<string, string[]>
  receivedFirstResults: boolean
}

const initial = (): SearchStateRecord => ({
  active: false,
  loading: false,
  finished: false,
  error: null,
  taskRef: null,
  setName: '',
  resultsCount: 0,
  results: [],
  isAttachmentSearch: false,
  attachmentExtensionFilter: [],
  attachmentContentMatches: {},
  receivedFirstResults: false,
})

/** Writable state: only the search modules change it. */
export const state = reactive<SearchStateRecord>(initial())
const listed = new Set<string>()

export const searchState = readonly(state)
export const searchResults = computed(() => state.results)
export const isSearchActive = computed(() => state.active)
export const isSearchLoading = computed(() => state.loading)
export const isSearchFinished = computed(() => state.finished)
export const searchError = computed(() => state.error)
export const isAttachmentSearch = computed(() => state.isAttachmentSearch)
export const attachmentExtensionFilter = computed(() => state.attachmentExtensionFilter)
export const attachmentContentMatches = computed(() => state.attachmentContentMatches)
export const isSearchPanelOpen = ref(false)

/** "search_" + milliseconds + "_" + 6 random base-36 characters. */
export function newSetName(): string {
  let random = ''
  while (random.length < 6) random += Math.random().toString(36).slice(2)
  return `search_${Date.now()}_${random.slice(0, 6)}`
}

// Message contents loaded while a search is shown, by "<mailbox>:<uid>". Reactive, so that a
// result opened before its content arrived shows the content when it comes.
export const resultContents = shallowReactive(new Map<string, MailContent>())

/** Back to no search. */
export function resetState(): void {
  Object.assign(state, initial())
  listed.clear()
  resultContents.clear()
}

/** Whether no search is shown nor remembered. */
export function isStateEmpty(): boolean {
  return (
    JSON.stringify(state) === JSON.stringify(initial()) &&
    listed.size === 0 &&
    resultContents.size === 0
  )
}

/** Replaces the results as they are (the mail side's changes to listed messages). */
export function replaceResults(results: SearchResult[]): void {
  state.results = results
  listed.clear()
  for (const r of results) listed.add(resultKey(r))
}

/** Adds results not listed yet (same mailbox and UID); the first batch of a search replaces the
 * results of the one before. Answers how many were added. */
export function addResults(batch: readonly SearchResult[]): number {
  if (!state.receivedFirstResults) {
    state.receivedFirstResults = true
    state.results = []
    listed.clear()
  }
  const fresh: SearchResult[] = []
  for (const result of batch) {
    const key = resultKey(result)
    if (listed.has(key)) continue
    listed.add(key)
    fresh.push(result)
  }
  if (fresh.length > 0) state.results.push(...fresh)
  return fresh.length
}

export function removeFromSearchResults(mailbox: string, uids: readonly (string | number)[]): void {
  const gone = new Set(uids.map((u) => `${mailbox}:${u}`))
  state.results = state.results.filter((r) => !gone.has(resultKey(r)))
  for (const key of gone) listed.delete(key)
}
