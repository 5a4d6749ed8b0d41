// Loaded into the page by the search browser tests (through the source server): signs in with the
// page's own client and drives the mail index and the server search. Each export answers JSON.
import { createPinia, setActivePinia } from 'pinia'
import { initEngine } from '@/engine/facade'
import { initDesktopCache } from '@/services/mail/cache/desktopCache'
import {
  isCacheReady,
  isFolderSyncedThisSession,
  searchIndex,
  setCacheUsername,
} from '@/services/mail/cache/mailCache'
import { createSearchPanel } from '@/services/search/searchPanel'
import { useMailStore } from '@/stores/mail'
import { initVEXMOClient } from '@/protocol/client'
import {
  closeLocalIndex,
  initLocalIndex,
  localIndexError,
  localIndexRowCount,
} from '@/services/search/mailIndex'
import {
  getLocalIndexUnreadCount,
  searchByFlagsLocalSqlite,
  searchByLabelLocalSqlite,
  searchLocalSqlite,
} from '@/services/search/mailIndexQueries'
import { searchState } from '@/services/search/searchState'
import { closeSearch, searchText } from '@/services/search/serverSearch'
import { installSessionLifecycle } from '@/session/lifecycle'

setActivePinia(createPinia())
installSessionLifecycle()

/** Signs in; the page's scripts (engine, sql.js) are served from the folder `scripts`. With
 * `cache`, the desktop mail cache is set up through the cache-file commands. */
export async function signIn(
  base: string,
  user: string,
  password: string,
  cache: boolean,
  scripts: string,
) {
  const script = document.createElement('script')
  script.type = 'text/plain'
  script.src = `${location.origin}/${scripts}/app.js`
  document.head.appendChild(script)
  await initEngine()
  // Sign-in keeps the server address here; the index downloads use it.
  localStorage.setItem('vexmo_server', base)
  const client = initVEXMOClient({ baseUrl: base })
  await client.login(user, password)
  if (cache) {
    setCacheUsername(user)
    await initDesktopCache(user)
    useMailStore().registerAsyncHandlers()
  }
}

/** A text search through the search panel on its preferred target (the mail cache when ready). */
export async function panelSearch(text: string) {
  const store = useMailStore()
  const panel = createSearchPanel({
    isImapMode: () => false,
    currentFolder: () => store.currentFolder,
    allMailboxes: () => [store.currentFolder],
    isCacheReady,
    isFolderSyncedThisSession,
    syncFolderForSearch: (folder) => store.syncFolderForSearch(folder),
    searchCache: (options) => searchIndex(options).results,
    searchImap: async () => [],
  })
  panel.inputs.text = text
  await panel.submit()
  return { target: panel.target.value, ...state() }
}

const brief = (r: { mailbox: string; uid: string }) => `${r.mailbox}:${r.uid}`

export async function openIndex() {
  const ready = await initLocalIndex()
  return { ready, error: localIndexError.value, rows: localIndexRowCount.value }
}

export const closeIndex = () => closeLocalIndex()

export function localSearch(text: string, field = '') {
  return searchLocalSqlite(text, { field }).map(brief)
}

export function localFlags(unread: boolean, flagged: boolean) {
  return searchByFlagsLocalSqlite({ unread, flagged }).map(brief)
}

export const localLabel = (label: string) => searchByLabelLocalSqlite(label).map(brief)
export const localUnread = (mailbox: string) => getLocalIndexUnreadCount(mailbox)

/** Starts a server search and answers once its request went out (not when it ends). */
export async function serverSearch(text: string, field = '', mailboxes?: string[]) {
  await searchText(text, field, mailboxes)
  return state()
}

export function state() {
  return {
    active: searchState.active,
    loading: searchState.loading,
    finished: searchState.finished,
    error: searchState.error,
    taskRef: searchState.taskRef,
    resultsCount: searchState.resultsCount,
    results: searchState.results.map(brief),
    subjects: searchState.results.map((r) => r.subject),
  }
}

export const close = () => closeSearch()
