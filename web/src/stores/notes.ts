import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { messageOf } from '@/bridge/failure'
import {
  createClassMailbox,
  listClassMailboxes,
  removeClassMailbox,
  renameClassMailbox,
} from '@/services/classFolders/classMailboxes'
import { PREVIEW_LENGTH } from '@/services/notes/formatPage'
import {
  browseNotes,
  closeNotebook,
  forgetNotebookHandles,
  NOTES_CLASS,
  readRenderedNote,
  removeNote as removeServerNote,
  writeNote,
} from '@/services/notes/notebooks'
import type { Note } from '@/services/notes/types'
import { prefText } from '@/services/prefs/serverPrefs'
import { classFolders } from '@/services/tasks/taskRules'
import { watchMailboxChanges, type Unsubscribe } from '@/services/tasks/taskEvents'
import type { ClassFolder } from '@/services/tasks/types'
import { ownStoreState } from './storeOwners'

const logged = (what: string) => (err: unknown) => console.error(what, messageOf(err, ''))

export const useNotesStore = defineStore('notes', () => {
  const notes = ref<Note[]>([])
  const folders = ref<ClassFolder[]>([])
  const selectedFolder = ref<string | null>(null)
  const selectedNote = ref<Note | null>(null)
  const searchQuery = ref('')
  const loading = ref(false)
  const editing = ref(false)
  let unwatch: Unsubscribe | null = null

  const filteredNotes = computed(() => {
    const needle = searchQuery.value.trim().toLowerCase()
    if (!needle) return notes.value
    return notes.value.filter(
      (n) => n.title.toLowerCase().includes(needle) || n.preview.toLowerCase().includes(needle),
    )
  })

  function watch(): void {
    if (unwatch) return
    unwatch = watchMailboxChanges((mailbox) => {
      if (!folders.value.some((f) => f.path === mailbox)) return
      void loadFolders()
      if (mailbox !== selectedFolder.value) return
      closeNotebook(mailbox)
        .catch(logged('[Notes] Failed to close the notebook:'))
        .then(() => loadNotes(mailbox))
        .catch(logged('[Notes] Failed to load notes:'))
    })
  }

  async function loadFolders(): Promise<void> {
    watch()
    try {
      const rows = await listClassMailboxes(NOTES_CLASS)
      folders.value = classFolders(
        rows.length ? rows : [{ path: prefText('NotesBox') || 'Notes', messages: 0 }],
      )
      if (!selectedFolder.value && folders.value[0]) selectedFolder.value = folders.value[0].path
    } catch (err) {
      logged('[Notes] Failed to load folders:')(err)
    }
  }

  async function loadNotes(notebook?: string): Promise<void> {
    const path = notebook ?? selectedFolder.value
    if (!path) return
    loading.value = true
    try {
      notes.value = await browseNotes(path)
    } catch (err) {
      logged('[Notes] Failed to load notes:')(err)
    } finally {
      loading.value = false
    }
  }

  async function selectFolder(path: string): Promise<void> {
    selectedFolder.value = path
    selectedNote.value = null
    editing.value = false
    notes.value = []
    await loadNotes(path)
  }

  async function selectNote(note: Note | null): Promise<void> {
    editing.value = false
    if (!note) {
      selectedNote.value = null
      return
    }
    selectedNote.value = note
    if (note.body) return
    try {
      const page = await readRenderedNote(note.mailbox, note.uid)
      const full = { ...note, ...page }
      notes.value = notes.value.map((n) => (n.uid === note.uid ? full : n))
      if (selectedNote.value?.uid === note.uid) selectedNote.value = full
    } catch (err) {
      logged('[Notes] Failed to read the note:')(err)
    }
  }

  async function createNote(): Promise<void> {
    const mailbox = selectedFolder.value
    if (!mailbox) return
    try {
      const uid = await writeNote(mailbox, 'New Note', '')
      if (!uid) throw new Error('the server named no UID')
      const note: Note = {
        uid,
        title: 'New Note',
        preview: '',
        body: '',
        htmlBody: '',
        date: new Date().toISOString(),
        size: 0,
        mailbox,
      }
      notes.value = [note, ...notes.value]
      selectedNote.value = note
      editing.value = true
    } catch (err) {
      logged('[Notes] Failed to create the note:')(err)
    }
  }

  async function updateNote(uid: string, title: string, body: string): Promise<void> {
    const old = notes.value.find((n) => n.uid === uid) ?? selectedNote.value
    const mailbox = old?.mailbox ?? selectedFolder.value
    if (!mailbox) return
    try {
      const newUid = await writeNote(mailbox, title, body, uid)
      if (!newUid) throw new Error('the server named no UID')
      const note: Note = {
        uid: newUid,
        title,
        preview: body.slice(0, PREVIEW_LENGTH),
        body,
        htmlBody: '',
        date: new Date().toISOString(),
        size: body.length,
        mailbox,
      }
      const rest = notes.value.filter((n) => n.uid !== uid && n.uid !== newUid)
      const at = notes.value.findIndex((n) => n.uid === uid)
      rest.splice(at < 0 ? 0 : at, 0, note)
      notes.value = rest
      if (!selectedNote.value || selectedNote.value.uid === uid) selectedNote.value = note
      editing.value = false
    } catch (err) {
      logged('[Notes] Failed to save the note:')(err)
    }
  }

  async function removeNote(uid: string): Promise<void> {
    const mailbox = selectedFolder.value
    if (!mailbox) return
    try {
      await removeServerNote(mailbox, uid)
      notes.value = notes.value.filter((n) => n.uid !== uid)
      if (selectedNote.value?.uid === uid) selectedNote.value = null
    } catch (err) {
      logged('[Notes] Failed to delete the note:')(err)
    }
  }

  async function createFolder(path: string): Promise<boolean> {
    const done = await createClassMailbox(path, NOTES_CLASS)
    if (done) await loadFolders()
    return done
  }

  async function renameFolder(path: string, newPath: string): Promise<boolean> {
    const done = await renameClassMailbox(path, newPath)
    if (!done) return false
    await closeNotebook(path).catch(logged('[Notes] Failed to close the notebook:'))
    if (selectedFolder.value === path) selectedFolder.value = newPath
    await loadFolders()
    return true
  }

  async function deleteFolder(path: string): Promise<boolean> {
    await closeNotebook(path).catch(logged('[Notes] Failed to close the notebook:'))
    const done = await removeClassMailbox(path)
    if (!done) return false
    if (selectedFolder.value === path) {
      selectedFolder.value = null
      selectedNote.value = null
      notes.value = []
    }
    await loadFolders()
    return true
  }

  const setSearch = (text: string) => (searchQuery.value = text)
  const setEditing = (value: boolean) => (editing.value = value)

  function $reset(): void {
    unwatch?.()
    unwatch = null
    forgetNotebookHandles()
    notes.value = []
    folders.value = []
    selectedFolder.value = null
    selectedNote.value = null
    searchQuery.value = ''
    loading.value = false
    editing.value = false
  }

  return {
    notes,
    folders,
    selectedFolder,
    selectedNote,
    searchQuery,
    loading,
    editing,
    filteredNotes,
    loadFolders,
    loadNotes,
    selectFolder,
    selectNote,
    createNote,
    updateNote,
    removeNote,
    createFolder,
    renameFolder,
    deleteFolder,
    setSearch,
    setEditing,
    $reset,
  }
})

ownStoreState('notesStore', useNotesStore)
