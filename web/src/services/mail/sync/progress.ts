// The offline sync's progress record.
import { reactive } from 'vue'

export interface SyncProgress {
  status: 'idle' | 'syncing' | 'paused' | 'complete' | 'error'
  currentFolder: string
  totalFolders: number
  completedFolders: number
  currentFolderEmails: number
  currentFolderTotal: number
  totalEmails: number
  completedEmails: number
  bytesDownloaded: number
  error: string | null
  startedAt: number | null
  estimatedTimeRemaining: number | null
}

const initial = (): SyncProgress => ({
  status: 'idle',
  currentFolder: '',
  totalFolders: 0,
  completedFolders: 0,
  currentFolderEmails: 0,
  currentFolderTotal: 0,
  totalEmails: 0,
  completedEmails: 0,
  bytesDownloaded: 0,
  error: null,
  startedAt: null,
  estimatedTimeRemaining: null,
})

const progress = reactive<SyncProgress>(initial())

export const useSyncProgress = (): SyncProgress => progress

export function resetSyncProgress(): void {
  Object.assign(progress, initial())
}
