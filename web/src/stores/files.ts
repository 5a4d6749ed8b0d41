// The files view's state: the open folder and its items, the storage figures and the search. The
// work is the files services'; the store keeps what they answered.
import { defineStore } from 'pinia'

import { logFailure } from '@/bridge/failure'
import { fetchItemAttributes } from '@/services/files/attributes'
import { applyIndexEntry, indexEntryOf, loadFolder } from '@/services/files/folderContents'
import { isFilesIndexReady, searchFiles } from '@/services/files/filesIndex'
import type { FileItem, StorageInfo } from '@/services/files/items'
import { fileDirInfo } from '@/services/files/listing'
import { parentPath } from '@/services/files/paths'
import { ownStoreState } from './storeOwners'

export type ViewMode = 'grid' | 'list'

interface FilesState {
  currentPath: string
  items: FileItem[]
  selectedPath: string | null
  viewMode: ViewMode
  storage: StorageInfo | null
  searchText: string
  searchResults: FileItem[] | null
  loading: boolean
  /** How many attribute requests the last opened folder needed (0: painted from the index). */
  uncoveredCount: number
}

/** An index search hit as an item. */
function itemOfEntry(entry: ReturnType<typeof searchFiles>[number]): FileItem {
  const hasACL = entry.acl.length > 0
  const hasPublicLink = entry.accessKey !== ''
  return {
    name: entry.name,
    path: `/${entry.path}`,
    type: entry.isDirectory ? 'directory' : 'file',
    size: entry.size,
    modified: entry.dateModified,
    isDirectory: entry.isDirectory,
    isShared: hasACL || hasPublicLink,
    hasACL,
    hasPublicLink,
    additionalState: (hasPublicLink ? 1 : 0) + (hasACL ? 2 : 0),
    isLocked: false,
    lockedBy: '',
    lockToken: '',
    lockTimeTill: '',
    accessKey: entry.accessKey,
  }
}

export const useFilesStore = defineStore('files', {
  state: (): FilesState => ({
    currentPath: '/',
    items: [],
    selectedPath: null,
    viewMode: 'grid',
    storage: null,
    searchText: '',
    searchResults: null,
    loading: false,
    uncoveredCount: 0,
  }),
  getters: {
    selected: (state) => state.items.find((i) => i.path === state.selectedPath) ?? null,
    shownItems: (state) => state.searchResults ?? state.items,
  },
  actions: {
    /** Opens a folder: listed, covered from the index, the rest asked of the server after. */
    async openFolder(path: string): Promise<void> {
      const shown = this.currentPath === path ? this.items : []
      this.currentPath = path
      this.selectedPath = null
      this.searchText = ''
      this.searchResults = null
      this.loading = true
      try {
        const { items, uncovered } = await loadFolder(path, shown)
        if (this.currentPath !== path) return
        this.items = items
        this.uncoveredCount = uncovered.length
        if (uncovered.length === 0) {
          console.log(`[Files] cache-only paint of ${path}: ${items.length} items`)
          return
        }
        console.log(
          `[Files] fetchItemAttributes fallback: ${uncovered.length}/${items.length} uncovered in ${path}`,
        )
        const paths = new Set(uncovered.map((i) => i.path))
        void fetchItemAttributes(this.items.filter((i) => paths.has(i.path))).catch(
          logFailure('[Files] fetchItemAttributes failed:'),
        )
      } finally {
        this.loading = false
      }
    },
    async readStorage(): Promise<void> {
      try {
        this.storage = await fileDirInfo('')
      } catch (err) {
        console.warn('[Files] fileDirInfo failed:', err)
      }
    },
    /** Patches the shown items the index reports changed; reopens when one is new or gone. */
    async applyIndexDelta(paths: readonly string[]): Promise<void> {
      const here = paths.filter((p) => parentPath(p) === this.currentPath)
      for (const path of here) {
        const item = this.items.find((i) => i.path === path)
        const entry = item ? indexEntryOf(item) : null
        if (!item || !entry) {
          await this.openFolder(this.currentPath)
          return
        }
        applyIndexEntry(item, entry)
      }
    },
    search(text: string): void {
      this.searchText = text
      if (!text.trim() || !isFilesIndexReady.value) {
        this.searchResults = null
        return
      }
      this.searchResults = searchFiles(text).map(itemOfEntry)
    },
    select(path: string | null): void {
      this.selectedPath = path
    },
    setViewMode(mode: ViewMode): void {
      this.viewMode = mode
    },
    /** Updates a shown item's marks in place (after a lock, a link or a rights change). */
    patchItem(path: string, patch: Partial<FileItem>): void {
      const item = this.items.find((i) => i.path === path)
      if (item) Object.assign(item, patch)
    },
    /** Asks the server again for one item's marks (when no index keeps them). */
    async refetchMarks(path: string): Promise<void> {
      if (isFilesIndexReady.value) return
      const item = this.items.find((i) => i.path === path)
      if (item) await fetchItemAttributes([item])
    },
  },
})

ownStoreState('files', useFilesStore)
