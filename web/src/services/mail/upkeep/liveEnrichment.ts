// Live enrichment: which cached folders are synchronised, once at a time, and when their bodies
// are asked for as well.
import { ownUserState } from '@/protocol/userState'
import { cacheGetEmailCount, isEngineReady } from '@/engine/facade'
import { isServerPath } from '../folderPaths'
import { onMailboxModified } from '../sync/folderSyncRegistry'
import { requestMailSyncForFolder } from '../sync/hubSync'
import { syncSingleFolder } from '../sync/offlineSync'
import { loadSyncSettings } from '../sync/settings'

const running = new Map<string, Promise<void>>()
const askedAgain = new Set<string>()
const sessionKicked = new Set<string>()

const eligible = (folder: string): boolean => folder !== '' && isServerPath(folder)

function entryOf(folder: string) {
  return loadSyncSettings().folders.find((f) => f.folder === folder)
}
const synchronised = (folder: string): boolean => entryOf(folder)?.enabled ?? true
const enriched = (folder: string): boolean => entryOf(folder)?.liveEnrichment === true

/** Synchronises a folder; while it runs, further asks lead to exactly one more run. */
export function syncFolderOnce(folder: string): Promise<void> {
  const active = running.get(folder)
  if (active) {
    askedAgain.add(folder)
    return active
  }
  const run = syncSingleFolder(folder)
    .then(() => undefined)
    .catch((err: unknown) =>
      console.warn(`[liveEnrichment] syncFolderOnce(${folder}) failed:`, err),
    )
    .finally(() => {
      running.delete(folder)
      if (askedAgain.delete(folder)) void syncFolderOnce(folder)
    })
  running.set(folder, run)
  return run
}

function askBodies(folder: string): void {
  if (!enriched(folder) || !isEngineReady() || cacheGetEmailCount(folder) < 1) return
  try {
    requestMailSyncForFolder(folder)
  } catch (err) {
    console.warn('[liveEnrichment] body request failed:', folder, err)
  }
}

export async function queueInitialEnrichmentForFolder(folder: string): Promise<void> {
  if (!folder) return
  if (!eligible(folder)) {
    console.log('[liveEnrichment] skipped', folder)
    return
  }
  await syncFolderOnce(folder)
  askBodies(folder)
}

export const markSessionKicked = (folder: string): void => void sessionKicked.add(folder)

export async function runInitialEnrichmentForAll(folders?: string[]): Promise<void> {
  const settings = loadSyncSettings()
  if (!settings.enabled) {
    console.log('[liveEnrichment] master switch off; nothing to do')
    return
  }
  const started = Date.now()
  const candidates = (folders ?? settings.folders.map((f) => f.folder)).filter(
    (f) => eligible(f) && synchronised(f),
  )
  let ok = 0
  let skipped = 0
  let failed = 0
  const todo: string[] = []
  for (const f of candidates) {
    if (sessionKicked.has(f)) skipped += 1
    else {
      sessionKicked.add(f)
      todo.push(f)
    }
  }
  const worker = async () => {
    for (let f = todo.shift(); f !== undefined; f = todo.shift()) {
      try {
        await queueInitialEnrichmentForFolder(f)
        ok += 1
      } catch (err) {
        failed += 1
        console.warn('[liveEnrichment] folder failed:', f, err)
      }
    }
  }
  await Promise.all(Array.from({ length: 6 }, worker))
  console.log(
    `[liveEnrichment] initial ok=${ok} skipped=${skipped} failed=${failed} ${Date.now() - started}ms`,
  )
}

/** A mailbox change from the change stream. */
export function onFolderChanged(folder: string): void {
  if (!eligible(folder) || !loadSyncSettings().enabled || !synchronised(folder)) return
  sessionKicked.add(folder)
  void syncFolderOnce(folder).then(() => askBodies(folder))
}

export function resetLiveEnrichmentTracking(): void {
  running.clear()
  askedAgain.clear()
  sessionKicked.clear()
}

ownUserState('liveEnrichment', {
  drop: resetLiveEnrichmentTracking,
  isEmpty: () => running.size === 0 && askedAgain.size === 0 && sessionKicked.size === 0,
})

onMailboxModified((mailbox) => onFolderChanged(mailbox))
