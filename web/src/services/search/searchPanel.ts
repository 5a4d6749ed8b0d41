// The search panel's logic: what the user asked for, which target answers it, and running it.
// The panel component binds `inputs` and calls `submit`; the mail side is reached through the
// context the component hands in.
import { computed, reactive, ref, watch } from 'vue'

import type { EmailIndex, SearchFilters, SearchOptions } from '@/engine/facade'
import { extensionsOf } from './attachmentGroups'
import { getAttachmentContentMatches, searchByFlagsLocalSqlite } from './mailIndexQueries'
import { searchByLabelLocalSqlite, searchLocalSqlite } from './mailIndexQueries'
import { isLocalIndexReady } from './mailIndex'
import { dayRange, inRange, serverDateFilter, type DayRange } from './searchDates'
import type { SearchResult } from './searchResult'
import {
  closeSearch,
  searchByFlags,
  searchByLabel,
  searchText,
  setLocalIndexResults,
  startSearch,
} from './serverSearch'

export type SearchMode = 'text' | 'labels' | 'flags' | 'date' | 'attachment'
export type SearchTarget = 'imap' | 'cache' | 'local' | 'server'

export interface PanelInputs {
  mode: SearchMode
  text: string
  /** '' for all fields, else "Subject", "From", "To", "Cc" or "Body". */
  field: string
  label: string
  unread: boolean
  flagged: boolean
  hasAttachment: boolean
  dateFrom: string
  dateTo: string
  attachmentGroups: string[]
  attachmentName: string
  attachmentContent: string
  attachmentSender: string
  allFolders: boolean
  /** Mailboxes chosen by hand; empty for the default. */
  mailboxes: string[]
}

/** What the IMAP account is asked (the IMAP side maps it to its search). */
export interface ImapSearchRequest {
  mode: SearchMode
  text: string
  field: string
  unread: boolean
  flagged: boolean
  hasAttachment: boolean
  range: DayRange | null
  mailboxes: string[]
}

/** The mail side as the panel needs it. */
export interface SearchPanelContext {
  isImapMode(): boolean
  /** The shown folder: a server path or the active IMAP mailbox's path. */
  currentFolder(): string
  /** Every mailbox of the server tree, or of the IMAP account in IMAP mode. */
  allMailboxes(): string[]
  isCacheReady(): boolean
  isFolderSyncedThisSession(folder: string): boolean
  syncFolderForSearch(folder: string): Promise<boolean>
  searchCache(options: SearchOptions): EmailIndex[]
  searchImap(request: ImapSearchRequest): Promise<SearchResult[]>
}

export const SYNC_CONCURRENCY = 3
const ALL_FIELDS = ['', 'Subject', 'From', 'To', 'Cc', 'Body']

export const emptyInputs = (): PanelInputs => ({
  mode: 'text',
  text: '',
  field: '',
  label: '',
  unread: false,
  flagged: false,
  hasAttachment: false,
  dateFrom: '',
  dateTo: '',
  attachmentGroups: [],
  attachmentName: '',
  attachmentContent: '',
  attachmentSender: '',
  allFolders: false,
  mailboxes: [],
})

const atLeast2 = (text: string) => text.trim().length >= 2

/** Whether the inputs of the chosen mode make a search. */
export function isValidInput(i: PanelInputs): boolean {
  switch (i.mode) {
    case 'text':
      return atLeast2(i.text)
    case 'labels':
      return i.label !== ''
    case 'flags':
      return i.unread || i.flagged || i.hasAttachment
    case 'date':
      return dayRange(i.dateFrom, i.dateTo) !== null
    case 'attachment':
      return (
        i.attachmentGroups.length > 0 ||
        atLeast2(i.attachmentName) ||
        atLeast2(i.attachmentContent) ||
        atLeast2(i.attachmentSender) ||
        dayRange(i.dateFrom, i.dateTo) !== null
      )
  }
}

/** The targets the user may pick, the preferred one first. */
export function availableTargets(ctx: SearchPanelContext): SearchTarget[] {
  if (ctx.isImapMode()) return ['imap']
  const targets: SearchTarget[] = []
  if (ctx.isCacheReady()) targets.push('cache')
  if (isLocalIndexReady.value) targets.push('local')
  targets.push('server')
  return targets
}

export function fieldsFor(target: SearchTarget): string[] {
  if (target === 'cache') return ALL_FIELDS.filter((f) => f !== 'Body')
  if (target === 'imap') return ALL_FIELDS.filter((f) => f !== 'Cc')
  return ALL_FIELDS
}

/** The mailboxes searched: chosen ones, every one with "all folders", else the shown folder;
 * `INBOX` when that leaves none. Paths beginning with "$" are never searched. */
export function chosenMailboxes(i: PanelInputs, ctx: SearchPanelContext): string[] {
  const searchable = (p: string) => p !== '' && !p.startsWith('$')
  let list: string[]
  if (i.allFolders) list = ctx.allMailboxes().filter(searchable)
  else if (i.mailboxes.length > 0) list = i.mailboxes.filter(searchable)
  else list = [ctx.currentFolder()].filter(searchable)
  return list.length > 0 ? list : ['INBOX']
}

function cacheResult(e: EmailIndex): SearchResult {
  return {
    uid: e.uid,
    mailbox: e.folder,
    from: e.from,
    to: e.to,
    cc: e.cc ?? '',
    subject: e.subject,
    date: Number.isFinite(e.date) && e.date > 0 ? new Date(e.date) : null,
    size: e.size,
    flags: e.flags,
    read: e.read,
    flagged: e.flagged,
    hasAttachment: e.hasAttachment,
    labels: e.labels,
  }
}

const fromMatches = (sender: string) => (r: SearchResult) =>
  !atLeast2(sender) || r.from.toLowerCase().includes(sender.trim().toLowerCase())

export function createSearchPanel(ctx: SearchPanelContext) {
  const inputs = reactive<PanelInputs>(emptyInputs())
  const targets = computed(() => availableTargets(ctx))
  const chosenTarget = ref<SearchTarget | null>(null)
  const target = computed<SearchTarget>(() =>
    chosenTarget.value && targets.value.includes(chosenTarget.value)
      ? chosenTarget.value
      : (targets.value[0] ?? 'server'),
  )
  const fields = computed(() => fieldsFor(target.value))
  const progress = ref('')
  const valid = computed(() => isValidInput(inputs))

  // Switching to a target without the chosen field (the cache has no "Body") clears it.
  watch(
    target,
    () => {
      if (!fields.value.includes(inputs.field)) inputs.field = ''
    },
    { flush: 'sync' },
  )

  function setTarget(next: SearchTarget): void {
    if (targets.value.includes(next)) chosenTarget.value = next
  }

  async function syncForCache(mailboxes: string[]): Promise<void> {
    const pending = mailboxes.filter((m) => !ctx.isFolderSyncedThisSession(m))
    if (pending.length === 0) return
    let done = 0
    progress.value = `Syncing folders... 0 / ${pending.length}`
    for (let i = 0; i < pending.length; i += SYNC_CONCURRENCY) {
      const batch = pending.slice(i, i + SYNC_CONCURRENCY)
      progress.value = `Syncing: ${batch.join(', ')} (${done} / ${pending.length})`
      await Promise.all(batch.map((folder) => ctx.syncFolderForSearch(folder)))
      done += batch.length
    }
    progress.value = ''
  }

  function cacheFilters(range: DayRange | null): { query: string; filters: SearchFilters } {
    const filters: SearchFilters = {}
    const withRange = () => {
      if (range) {
        filters.dateFrom = range.from.getTime()
        filters.dateTo = range.to.getTime()
      }
    }
    switch (inputs.mode) {
      case 'text':
        return { query: inputs.text.trim(), filters }
      case 'labels':
        return { query: '', filters: { labels: [inputs.label] } }
      case 'flags':
        if (inputs.unread) filters.read = false
        if (inputs.flagged) filters.flagged = true
        if (inputs.hasAttachment) filters.hasAttachment = true
        return { query: '', filters }
      case 'date':
        withRange()
        return { query: '', filters }
      case 'attachment': {
        filters.hasAttachment = true
        const exts = extensionsOf(inputs.attachmentGroups)
        if (exts.length > 0) filters.attachmentExtensions = exts
        withRange()
        const query = [inputs.attachmentName, inputs.attachmentContent].join(' ').trim()
        return { query, filters }
      }
    }
  }

  async function runCache(mailboxes: string[], range: DayRange | null): Promise<void> {
    await syncForCache(mailboxes)
    const { query, filters } = cacheFilters(range)
    const options: SearchOptions = { query, filters, sortField: 'date', sortOrder: 'desc' }
    if (mailboxes.length === 1) options.folder = mailboxes[0]
    let results = ctx.searchCache(options).map(cacheResult)
    if (mailboxes.length > 1) results = results.filter((r) => mailboxes.includes(r.mailbox))
    if (inputs.mode === 'attachment') results = results.filter(fromMatches(inputs.attachmentSender))
    setLocalIndexResults(
      results,
      inputs.mode === 'attachment',
      extensionsOf(inputs.attachmentGroups),
    )
  }

  /** False when the local index cannot answer (a date search): the server is asked instead. */
  function runLocal(mailboxes: string[] | undefined, range: DayRange | null): boolean {
    const mode = inputs.mode
    if (mode === 'date') return false
    if (mode === 'text') {
      setLocalIndexResults(searchLocalSqlite(inputs.text, { field: inputs.field, mailboxes }))
    } else if (mode === 'labels') {
      setLocalIndexResults(searchByLabelLocalSqlite(inputs.label, mailboxes))
    } else if (mode === 'flags') {
      setLocalIndexResults(
        searchByFlagsLocalSqlite(
          { unread: inputs.unread, flagged: inputs.flagged, hasAttachment: inputs.hasAttachment },
          mailboxes,
        ),
      )
    } else {
      const exts = extensionsOf(inputs.attachmentGroups)
      const content = atLeast2(inputs.attachmentContent)
      let found: SearchResult[]
      if (content) {
        found = searchLocalSqlite(inputs.attachmentContent, { field: 'Attachment', mailboxes })
      } else if (atLeast2(inputs.attachmentName) || exts.length > 0) {
        const names = atLeast2(inputs.attachmentName) ? inputs.attachmentName : exts.join(' ')
        found = searchLocalSqlite(names, { field: 'AttachmentName', mailboxes })
      } else {
        found = searchByFlagsLocalSqlite({ hasAttachment: true }, mailboxes)
      }
      found = found
        .filter(fromMatches(inputs.attachmentSender))
        .filter((r) => inRange(r.date, range))
      setLocalIndexResults(found, true, exts, content ? getAttachmentContentMatches() : {})
    }
    return true
  }

  function runServer(mailboxes: string[], range: DayRange | null): Promise<void> {
    switch (inputs.mode) {
      case 'text':
        return searchText(inputs.text.trim(), inputs.field, mailboxes)
      case 'labels':
        return searchByLabel(inputs.label, mailboxes)
      case 'flags':
        return searchByFlags(
          { unread: inputs.unread, flagged: inputs.flagged, hasAttachment: inputs.hasAttachment },
          mailboxes,
        )
      case 'date':
        return startSearch({
          filter: range ? serverDateFilter(range) : '',
          filterField: 'Date',
          mailboxes,
        })
      case 'attachment': {
        const exts = extensionsOf(inputs.attachmentGroups)
        const sender = atLeast2(inputs.attachmentSender)
          ? inputs.attachmentSender.trim()
          : undefined
        const common = {
          mailboxes,
          fromFilter: sender,
          isAttachmentSearch: true,
          attachmentExtensionFilter: exts,
          accept: (r: SearchResult) => inRange(r.date, range),
        }
        if (atLeast2(inputs.attachmentContent)) {
          return startSearch({
            ...common,
            filter: inputs.attachmentContent.trim(),
            filterField: 'AttachmentContent',
          })
        }
        if (exts.length > 0)
          return startSearch({ ...common, filter: exts.join(','), filterField: 'Attachment' })
        if (atLeast2(inputs.attachmentName)) {
          return startSearch({
            ...common,
            filter: inputs.attachmentName.trim(),
            filterField: 'Attachment',
          })
        }
        return startSearch({ ...common, filter: '$HasAttachment', filterField: 'FLAGS' })
      }
    }
  }

  async function runImap(mailboxes: string[], range: DayRange | null): Promise<void> {
    const results = await ctx.searchImap({
      mode: inputs.mode,
      text: inputs.text.trim(),
      field: inputs.field,
      unread: inputs.unread,
      flagged: inputs.flagged,
      hasAttachment: inputs.hasAttachment,
      range,
      mailboxes,
    })
    setLocalIndexResults(results)
  }

  /** Runs the search the inputs describe on the chosen target; nothing when they are invalid. */
  async function submit(): Promise<void> {
    if (!valid.value) return
    const mailboxes = chosenMailboxes(inputs, ctx)
    const range = dayRange(inputs.dateFrom, inputs.dateTo)
    switch (target.value) {
      case 'imap':
        return runImap(mailboxes, range)
      case 'cache':
        return runCache(mailboxes, range)
      case 'local':
        if (runLocal(inputs.allFolders ? undefined : mailboxes, range)) return
        return runServer(mailboxes, range)
      case 'server':
        return runServer(mailboxes, range)
    }
  }

  /** Enter in the text field. */
  function onEnter(): Promise<void> {
    return valid.value ? submit() : Promise.resolve()
  }

  function clear(): void {
    closeSearch()
    Object.assign(inputs, emptyInputs())
    progress.value = ''
  }

  return { inputs, targets, target, setTarget, fields, valid, progress, submit, onEnter, clear }
}
