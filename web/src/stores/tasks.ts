import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { logFailure, messageOf } from '@/bridge/failure'
import {
  createClassMailbox,
  listClassMailboxes,
  removeClassMailbox,
  renameClassMailbox,
} from '@/services/classFolders/classMailboxes'
import { openFolder } from '@/services/mail/folderHandles'
import { serverOrigin } from '@/services/mail/sessionUrls'
import { prefText } from '@/services/prefs/serverPrefs'
import { DISABLE_SCANNERS_KEY, scanInbox } from '@/services/tasks/inboxScanner'
import {
  acceptTask,
  deleteTask as cancelTask,
  findTasks,
  processTaskReply,
  publishTask,
  readTaskDetails,
  removeMessages,
  TASK_CLASS,
  updateAsAttendee,
} from '@/services/tasks/taskRequests'
import {
  classFolders,
  filterTasks,
  isPendingInvitation,
  taskStats as countTasks,
  withProgressStatus,
} from '@/services/tasks/taskRules'
import {
  trustedFolder,
  trustedMarker,
  withTaskFileLines,
  type TaskFilesMarker,
} from '@/services/tasks/taskFiles'
import { grantTaskFolderRights, makeTaskFolder } from '@/services/tasks/taskFolder'
import { closeTaskSession, resetTaskSessions } from '@/services/tasks/taskSessions'
import {
  signedInUser,
  watchCalendarReports,
  watchMailboxChanges,
  type Unsubscribe,
} from '@/services/tasks/taskEvents'
import type { ClassFolder, Task, TaskFilter, TaskNotice } from '@/services/tasks/types'
import { ownStoreState } from './storeOwners'

export const INBOX_SCAN_DELAY_MS = 30_000

const tasksBox = () => prefText('TasksBox') || 'Tasks'

export const useTasksStore = defineStore('tasks', () => {
  const tasks = ref<Task[]>([])
  const folders = ref<ClassFolder[]>([])
  const selectedFolder = ref<string | null>(null)
  const selectedTask = ref<Task | null>(null)
  const searchQuery = ref('')
  const filter = ref<TaskFilter>('all')
  const loading = ref(false)
  const taskNotifications = ref<TaskNotice[]>([])
  const dismissedNotificationUids = ref<string[]>([])
  const pendingTaskInvitations = ref<Task[]>([])
  const seenTaskUids = new Set<string>()
  let scanCounter = 0
  let subscriptions: Unsubscribe[] = []
  let watchingInbox = false
  let watchingLists = false
  let pendingScan: ReturnType<typeof setTimeout> | null = null
  let pendingLoad: Promise<void> | null = null

  const filteredTasks = computed(() =>
    filterTasks(tasks.value, filter.value, searchQuery.value, prefText('TasksDisplayCompleted')),
  )
  const taskStats = computed(() => countTasks(tasks.value, new Date()))
  const visibleNotice = computed(
    () =>
      taskNotifications.value.find((n) => !dismissedNotificationUids.value.includes(n.iCalUid)) ??
      null,
  )

  function replaceTask(task: Task): void {
    tasks.value = tasks.value.map((t) => (t.itemUID === task.itemUID ? task : t))
    if (selectedTask.value?.itemUID === task.itemUID) selectedTask.value = task
  }

  async function runInboxScanner(): Promise<void> {
    if (localStorage.getItem(DISABLE_SCANNERS_KEY) === '1') {
      console.info('[Tasks] Inbox scanner disabled')
      return
    }
    const handle = `INBOX-TSCAN-${scanCounter}`
    scanCounter += 1
    const notices = await scanInbox(handle, seenTaskUids)
    for (const notice of notices) {
      seenTaskUids.add(notice.iCalUid)
      if (!taskNotifications.value.some((n) => n.iCalUid === notice.iCalUid)) {
        taskNotifications.value = [...taskNotifications.value, notice]
      }
    }
  }

  function scheduleInboxScan(): void {
    if (pendingScan) return
    pendingScan = setTimeout(() => {
      pendingScan = null
      runInboxScanner().catch(logFailure('[Tasks] Inbox scan failed:'))
    }, INBOX_SCAN_DELAY_MS)
  }

  function watchInbox(): void {
    if (watchingInbox) return
    const off = watchMailboxChanges((mailbox) => {
      if (mailbox === 'INBOX') scheduleInboxScan()
    })
    if (!off) return
    watchingInbox = true
    subscriptions.push(off)
  }

  /** Task invitations waiting in the inbox now, and those that arrive later (from sign-in). */
  function startInboxScanner(): void {
    watchInbox()
    runInboxScanner().catch(logFailure('[Tasks] Inbox scan failed:'))
  }

  async function loadFolders(): Promise<void> {
    try {
      let rows = await listClassMailboxes(TASK_CLASS)
      if (rows.length === 0) {
        const box = tasksBox()
        if (await createClassMailbox(box, TASK_CLASS)) rows = await listClassMailboxes(TASK_CLASS)
        else console.error('[Tasks] Failed to create default folder:', box)
        if (rows.length === 0) rows = [{ path: box, messages: 0 }]
      }
      folders.value = classFolders(rows)
      if (!selectedFolder.value && folders.value[0]) selectedFolder.value = folders.value[0].path
    } catch (err) {
      console.error('[Tasks] Failed to load folders:', messageOf(err, ''))
    }
    loadPendingTaskInvitations().catch(logFailure('[Tasks] Pending invitations failed:'))
  }

  function loadPendingTaskInvitations(): Promise<void> {
    pendingLoad ??= (async () => {
      const now = new Date()
      const pending: Task[] = []
      for (const folder of folders.value) {
        try {
          const found = await findTasks(folder.path, now)
          pending.push(...found.filter((t) => isPendingInvitation(t, now)))
        } catch (err) {
          console.error(`[Tasks] Pending invitations of ${folder.path}:`, messageOf(err, ''))
        }
      }
      pendingTaskInvitations.value = pending
    })().finally(() => {
      pendingLoad = null
    })
    return pendingLoad
  }

  function watchLists(): void {
    if (watchingLists) return
    watchingLists = true
    const offModified = watchMailboxChanges((mailbox) => {
      if (!folders.value.some((f) => f.path === mailbox)) return
      loadPendingTaskInvitations().catch(logFailure('[Tasks] Pending invitations failed:'))
      if (mailbox === selectedFolder.value) loadTasks().catch(logFailure('[Tasks] Reload failed:'))
    })
    if (offModified) subscriptions.push(offModified)
    const offReports = watchCalendarReports(() => {
      loadPendingTaskInvitations().catch(logFailure('[Tasks] Pending invitations failed:'))
      loadTasks().catch(logFailure('[Tasks] Reload failed:'))
    })
    if (offReports) subscriptions.push(offReports)
    else console.warn('[Tasks] Could not subscribe to calendarReport (client not ready)')
  }

  async function loadTasks(list?: string): Promise<void> {
    watchLists()
    const path = list ?? selectedFolder.value
    if (!path) return
    loading.value = true
    try {
      const found = await findTasks(path)
      if (path !== selectedFolder.value && list === undefined) return
      tasks.value = found
      const before = selectedTask.value?.itemUID
      const again = before ? found.find((t) => t.itemUID === before) : undefined
      selectedTask.value = null
      if (again) await selectTask(again)
    } catch (err) {
      console.error('[Tasks] Failed to load tasks:', messageOf(err, ''))
    } finally {
      loading.value = false
    }
  }

  async function selectFolder(path: string): Promise<void> {
    selectedFolder.value = path
    selectedTask.value = null
    tasks.value = []
    await loadTasks(path)
  }

  async function selectTask(task: Task | null): Promise<void> {
    if (!task || task.detailsLoaded) {
      selectedTask.value = task
      return
    }
    try {
      const details = await readTaskDetails(task)
      if (!details) throw new Error('calendar item is not found')
      const full: Task = {
        ...task,
        uid: details.uid || task.uid,
        summary: details.summary,
        description: details.description,
        priority: details.priority,
        percentComplete: details.percentComplete,
        status: details.status,
        dtStart: details.dtStart,
        due: details.due,
        categories: details.categories,
        sequence: details.sequence,
        attendees: details.attendees ?? [],
        organizer: details.organizer,
        hasAttendees: details.attendees ? details.attendees.length > 0 : task.hasAttendees,
        detailsLoaded: true,
      }
      replaceTask(full)
      selectedTask.value = full
    } catch (err) {
      console.error('[Tasks] Failed to read the task:', messageOf(err, ''))
      selectedTask.value = task
    }
  }

  const organizerOf = (task: Task) => task.organizer?.email || task.organizer?.contact || ''

  /** The task's files folder as its description names it, when the page may use it. */
  function filesMarkerOf(task: Task): TaskFilesMarker | null {
    return trustedMarker(task.description, signedInUser(), organizerOf(task))
  }

  /** Makes the folder for a task's files in the user's storage; answers its name. */
  const makeFilesFolder = (summary: string): Promise<string> =>
    makeTaskFolder(summary, signedInUser())

  /** The files folder a saved task names. Saved from the editor (`files` given): the folder
   * chosen there, one made for a task of the user's with participants, and the participants'
   * rights on it set again; otherwise the folder it had. */
  async function savedFilesMarker(
    task: Task,
    before: Task | null,
    files: TaskFilesMarker | null | undefined,
  ): Promise<TaskFilesMarker | null> {
    const user = signedInUser()
    if (files === undefined) return before && filesMarkerOf(before)
    let marker = files && trustedFolder(files.folder, user, organizerOf(task)) ? files : null
    if (!task.userIsOrganizer) return marker
    if (!marker && task.hasAttendees) {
      marker = { folder: await makeFilesFolder(task.summary), writable: false }
    }
    if (marker) {
      await grantTaskFolderRights(marker.folder, task.attendees, marker.writable, user).catch(
        logFailure('[Tasks] Task files rights failed:'),
      )
    }
    return marker
  }

  async function updateTask(changed: Task, files?: TaskFilesMarker | null): Promise<void> {
    if (!selectedFolder.value) {
      console.warn('[Tasks:updateTask] No folder selected, aborting')
      return
    }
    let task = withProgressStatus(changed)
    if (task.attendees.length > 0 && !task.organizer) {
      const user = signedInUser()
      task = {
        ...task,
        organizer: { contact: user, name: user.split('@')[0] ?? user },
        userIsOrganizer: true,
      }
    }
    task = { ...task, hasAttendees: task.attendees.length > 0 }
    const before = tasks.value.find((t) => t.itemUID === task.itemUID) ?? selectedTask.value
    try {
      const marker = await savedFilesMarker(task, before, files)
      if (marker) {
        task = { ...task, description: withTaskFileLines(task.description, marker, serverOrigin()) }
      }
      if (!task.userIsOrganizer && task.hasAttendees) await updateAsAttendee(task)
      else task = { ...task, itemUID: (await publishTask(task)) || task.itemUID }
      replaceTask(task)
      selectedTask.value = task
    } catch (err) {
      console.error('[Tasks:updateTask] FAILED:', messageOf(err, ''))
    }
  }

  async function toggleComplete(task: Task): Promise<void> {
    await updateTask({ ...task, percentComplete: task.percentComplete >= 100 ? 0 : 100 })
  }

  async function createTask(summary: string): Promise<void> {
    const text = summary.trim()
    const mailbox = selectedFolder.value
    if (!text || !mailbox) return
    const task: Task = {
      itemUID: '',
      uid: '',
      mailbox,
      summary: text,
      description: '',
      categories: [],
      sequence: 0,
      priority: 5,
      percentComplete: 0,
      status: 'NEEDS-ACTION',
      dtStart: '',
      due: '',
      organizer: null,
      attendees: [],
      userIsOrganizer: true,
      hasAttendees: false,
      detailsLoaded: false,
    }
    try {
      await publishTask(task)
    } catch (err) {
      console.error('[Tasks] Failed to create the task:', messageOf(err, ''))
      return
    }
    await loadTasks()
  }

  async function deleteTask(itemUID: string): Promise<void> {
    const mailbox = selectedFolder.value
    if (!mailbox) return
    try {
      await cancelTask(mailbox, itemUID)
      tasks.value = tasks.value.filter((t) => t.itemUID !== itemUID)
      if (selectedTask.value?.itemUID === itemUID) selectedTask.value = null
    } catch (err) {
      console.error('[Tasks] Failed to delete the task:', messageOf(err, ''))
    }
  }

  async function respondToTask(task: Task, partstat: string): Promise<void> {
    try {
      await acceptTask(task.mailbox, partstat, { itemUID: task.itemUID, sendReply: true })
    } catch (err) {
      console.error('[Tasks] Failed to answer the task:', messageOf(err, ''))
      return
    }
    selectedTask.value = { ...task, detailsLoaded: false }
    await loadTasks()
  }

  async function handleNotificationResponse(notice: TaskNotice, partstat: string): Promise<void> {
    const inbox = await openFolder('INBOX')
    const box = tasksBox()
    try {
      if (notice.method === 'REPLY') {
        await processTaskReply(box, notice.iCalendarXml, inbox, notice.emailUid)
      } else {
        await acceptTask(box, partstat, {
          iCalendarXml: notice.iCalendarXml,
          inboxFolder: inbox,
          messageUid: notice.emailUid,
          sendReply: true,
        })
      }
    } catch (err) {
      console.error('[Tasks] Failed to answer the invitation:', messageOf(err, ''))
      throw err
    }
    const others = notice.allEmailUids.filter((uid) => uid !== notice.emailUid)
    if (others.length) {
      await removeMessages(inbox, others).catch(logFailure('[Tasks] Could not remove the copies:'))
    }
    taskNotifications.value = taskNotifications.value.filter((n) => n.iCalUid !== notice.iCalUid)
    dismissedNotificationUids.value = dismissedNotificationUids.value.filter(
      (uid) => uid !== notice.iCalUid,
    )
    seenTaskUids.delete(notice.iCalUid)
    await loadTasks()
  }

  /** The mail view's answer to a task request shown in a message of `folder`: the request's own
   * iCalendar, replying to the organiser; the message is removed once answered. */
  async function answerMailInvitation(
    folder: string,
    messageUid: string,
    request: { uid: string; iCalendarXml: string },
    partstat: string,
  ): Promise<void> {
    await acceptTask(tasksBox(), partstat, {
      iCalendarXml: request.iCalendarXml,
      inboxFolder: await openFolder(folder),
      messageUid,
      sendReply: true,
    })
    taskNotifications.value = taskNotifications.value.filter((n) => n.iCalUid !== request.uid)
  }

  function dismissNotification(iCalUid: string): void {
    taskNotifications.value = taskNotifications.value.filter((n) => n.iCalUid !== iCalUid)
    if (!dismissedNotificationUids.value.includes(iCalUid)) {
      dismissedNotificationUids.value = [...dismissedNotificationUids.value, iCalUid]
    }
  }

  async function createFolder(path: string): Promise<boolean> {
    const done = await createClassMailbox(path, TASK_CLASS)
    if (done) await loadFolders()
    return done
  }

  async function renameFolder(path: string, newPath: string): Promise<boolean> {
    const done = await renameClassMailbox(path, newPath)
    if (!done) return false
    await closeTaskSession(path)
    if (selectedFolder.value === path) selectedFolder.value = newPath
    await loadFolders()
    return true
  }

  async function deleteFolder(path: string): Promise<boolean> {
    await closeTaskSession(path)
    const done = await removeClassMailbox(path)
    if (!done) return false
    if (selectedFolder.value === path) {
      selectedFolder.value = null
      selectedTask.value = null
      tasks.value = []
    }
    await loadFolders()
    return true
  }

  const setFilter = (value: TaskFilter) => (filter.value = value)
  const setSearch = (value: string) => (searchQuery.value = value)

  function $reset(): void {
    for (const off of subscriptions) off()
    subscriptions = []
    watchingInbox = false
    watchingLists = false
    if (pendingScan) clearTimeout(pendingScan)
    pendingScan = null
    resetTaskSessions()
    scanCounter = 0
    seenTaskUids.clear()
    tasks.value = []
    folders.value = []
    selectedFolder.value = null
    selectedTask.value = null
    searchQuery.value = ''
    filter.value = 'all'
    loading.value = false
    taskNotifications.value = []
    dismissedNotificationUids.value = []
    pendingTaskInvitations.value = []
  }

  return {
    tasks,
    folders,
    selectedFolder,
    selectedTask,
    searchQuery,
    filter,
    loading,
    taskNotifications,
    dismissedNotificationUids,
    pendingTaskInvitations,
    filteredTasks,
    taskStats,
    visibleNotice,
    loadFolders,
    startInboxScanner,
    loadTasks,
    selectFolder,
    selectTask,
    createTask,
    updateTask,
    toggleComplete,
    deleteTask,
    respondToTask,
    handleNotificationResponse,
    dismissNotification,
    answerMailInvitation,
    filesMarkerOf,
    makeFilesFolder,
    createFolder,
    renameFolder,
    deleteFolder,
    setFilter,
    setSearch,
    loadPendingTaskInvitations,
    $reset,
  }
})

ownStoreState('tasksStore', useTasksStore)
