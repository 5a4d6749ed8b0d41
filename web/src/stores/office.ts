import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { Failure, messageOf } from '@/bridge/failure'
import { officeOrigin } from '@/services/office/addresses'
import {
  isDocumentLoaded,
  postToEditor,
  readEditorMessage,
  READY_MESSAGE,
  SAVE_MESSAGE,
  senderOf,
} from '@/services/office/editorMessages'
import {
  closeDocument,
  openStorageDocument,
  saveBack,
  saveDocumentAs,
  type WopiData,
} from '@/services/office/officeDocuments'
import { officeAvailable, officeServers } from '@/services/office/officeSetup'
import { SaveFlush } from '@/services/office/saveFlush'
import type { TextKey } from '@/texts/i18n'
import { appConfirm } from './confirm'
import { ownStoreState } from './storeOwners'

/** One editor window as the views show it. */
export interface EditorWindow {
  id: string
  doc: WopiData
  status: TextKey
  isMinimized: boolean
  ready: boolean
  zIndex: number
}

/** What a window holds that is no state to show: its frame and its save wait. */
interface Live {
  frame: MessageEventSource | null
  flush: SaveFlush
  statusTimer: ReturnType<typeof setTimeout> | null
  savingAs: boolean
}

const FIRST_LAYER = 100001
export const SAVED_SHOWN_MS = 2000

const newId = () => `cs-${Date.now()}-${Math.random().toString(36).slice(2, 11).padEnd(9, '0')}`

export const useOfficeStore = defineStore('office', () => {
  const windows = ref<EditorWindow[]>([])
  const activeId = ref<string | null>(null)
  const live = new Map<string, Live>()
  let topLayer = FIRST_LAYER - 1

  const minimized = computed(() => windows.value.filter((w) => w.isMinimized))
  const find = (id: string) => windows.value.find((w) => w.id === id)
  const origin = () => officeOrigin(officeServers().collaboraUrl)

  function activate(id: string): void {
    const w = find(id)
    if (!w) return
    activeId.value = id
    if (w.zIndex !== topLayer) w.zIndex = ++topLayer
  }

  /** Opens a file of the storage in a new editor window; a failure is thrown to the view. */
  async function openFile(path: string): Promise<string> {
    if (!officeAvailable.value) throw new Failure('other', 'Collabora is not available')
    const { collaboraUrl, token } = officeServers()
    const doc = await openStorageDocument(path, { collaboraUrl, token }, (question) =>
      appConfirm(question),
    )
    const id = newId()
    live.set(id, { frame: null, flush: new SaveFlush(), statusTimer: null, savingAs: false })
    windows.value.push({
      id,
      doc,
      status: 'office.loading',
      isMinimized: false,
      ready: false,
      zIndex: ++topLayer,
    })
    activeId.value = id
    return id
  }

  /** The window's frame has loaded its page: the editor is told the page listens. */
  function frameLoaded(id: string, frame: MessageEventSource | null): void {
    const w = find(id)
    const l = live.get(id)
    if (!w || !l || !frame) return
    l.frame = frame
    postToEditor(frame, READY_MESSAGE, origin())
    // after Save As the page loads anew while "Saved!" is shown: that stays its 2 s
    if (!l.statusTimer) w.status = 'office.ready'
  }

  /** A message posted to the page: only a window's own frame, from the office server, counts. */
  function receive(event: Pick<MessageEvent, 'source' | 'origin' | 'data'>): void {
    const frames = [...live.entries()].map(([id, l]) => ({ id, frame: l.frame }))
    const from = senderOf(event, frames, origin())
    const message = from ? readEditorMessage(event.data) : null
    const w = from && find(from.id)
    if (!message || !w) return
    if (isDocumentLoaded(message)) {
      w.ready = true
      if (!live.get(w.id)?.statusTimer) w.status = 'office.editing'
    }
    live.get(w.id)?.flush.receive(message)
  }

  function showFor(id: string, status: TextKey, then?: TextKey): void {
    const w = find(id)
    const l = live.get(id)
    if (!w || !l) return
    if (l.statusTimer) clearTimeout(l.statusTimer)
    l.statusTimer = null
    w.status = status
    if (!then) return
    l.statusTimer = setTimeout(() => {
      l.statusTimer = null
      const still = find(id)
      if (still) still.status = then
    }, SAVED_SHOWN_MS)
  }

  /** Asks the editor to write its copy, waiting 15 s at most; false when the window closed. */
  async function flushed(l: Live): Promise<boolean> {
    if (!l.frame) return true
    const wait = l.flush.wait()
    postToEditor(l.frame, SAVE_MESSAGE, origin())
    return (await wait) !== 'dropped'
  }

  /** Asks the editor to write its copy (15 s at most), then writes the copy over the original. */
  async function save(id: string): Promise<void> {
    const w = find(id)
    const l = live.get(id)
    if (!w || !l || w.doc.readOnly) return
    showFor(id, 'office.saving')
    if (!w.doc.originalFilePath) {
      showFor(id, 'office.saveFailed')
      return
    }
    if (!(await flushed(l))) return
    try {
      await saveBack(w.doc)
      showFor(id, 'office.saved', 'office.editing')
    } catch (err) {
      console.warn('[Office] save failed:', messageOf(err))
      showFor(id, 'office.saveFailed')
    }
  }

  /**
   * Save As: the editor's copy (flushed first unless read-only) becomes a new file in `folder`,
   * which the window edits from then on; its editor page loads anew.
   */
  async function saveAs(id: string, folder: string, name: string): Promise<void> {
    const w = find(id)
    const l = live.get(id)
    if (!w || !l || l.savingAs) return
    l.savingAs = true
    try {
      showFor(id, 'office.saving')
      if (!w.doc.readOnly && !(await flushed(l))) return
      const { collaboraUrl, token } = officeServers()
      const doc = await saveDocumentAs(w.doc, folder, name, { collaboraUrl, token })
      if (!find(id)) {
        // closed meanwhile: the new file stays, its copy and lock go as a close would take them
        await closeDocument(doc)
        return
      }
      l.frame = null
      w.ready = false
      w.doc = doc
      showFor(id, 'office.saved', 'office.editing')
    } catch (err) {
      console.warn('[Office] save as failed:', messageOf(err))
      showFor(id, 'office.saveAsFailed')
    } finally {
      l.savingAs = false
    }
  }

  /** Closes a window: its wait dropped, its copy removed, a lock the page holds released. */
  async function close(id: string): Promise<void> {
    const w = find(id)
    const l = live.get(id)
    if (!w) return
    l?.flush.drop()
    if (l?.statusTimer) clearTimeout(l.statusTimer)
    live.delete(id)
    windows.value = windows.value.filter((x) => x.id !== id)
    if (activeId.value === id) activeId.value = windows.value.at(-1)?.id ?? null
    await closeDocument(w.doc)
  }

  function minimize(id: string): void {
    const w = find(id)
    if (!w) return
    w.isMinimized = true
    if (activeId.value === id) {
      activeId.value = windows.value.filter((x) => !x.isMinimized).at(-1)?.id ?? null
    }
  }

  function restore(id: string): void {
    const w = find(id)
    if (!w) return
    w.isMinimized = false
    activate(id)
  }

  /** The window keys act on: the active one, unless it is minimised. */
  const activeWindow = computed(() => {
    const w = windows.value.find((x) => x.id === activeId.value)
    return w && !w.isMinimized ? w : undefined
  })

  // Sign-out ends the session first: the copies and locks are left to the server, which lets the
  // locks expire; only the page's side is dropped here.
  function $reset(): void {
    for (const l of live.values()) {
      l.flush.drop()
      if (l.statusTimer) clearTimeout(l.statusTimer)
    }
    live.clear()
    windows.value = []
    activeId.value = null
    topLayer = FIRST_LAYER - 1
  }

  return {
    windows,
    activeId,
    minimized,
    activeWindow,
    openFile,
    frameLoaded,
    receive,
    save,
    saveAs,
    close,
    minimize,
    restore,
    activate,
    $reset,
  }
})

ownStoreState('office', useOfficeStore)
