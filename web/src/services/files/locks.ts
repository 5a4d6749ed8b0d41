// Write locks on files: taken for five minutes and renewed while held, released, tested.
import { isKind } from '@/bridge/failure'
import { ownUserState } from '@/protocol/userState'
import { escapeXml } from '@/protocol/xml'
import { compactLocal, parseCompact, serverPath } from './paths'
import { allNamed, field, fileRequest, lockOwner } from './wire'

export const LOCK_SECONDS = 300
export const REFRESH_AFTER_MS = 295_000

// The renewal period: five seconds before a lock's end; a deployment (or a test) with shorter
// locks sets a shorter one.
let refreshAfterMs = REFRESH_AFTER_MS

/** Sets how long after its last renewal a held lock is renewed (renewals scheduled from now on). */
export function setLockRefreshPeriod(ms: number): void {
  refreshAfterMs = ms > 0 ? ms : REFRESH_AFTER_MS
}

interface HeldLock {
  token: string
  expires: number
  refreshTimer: ReturnType<typeof setTimeout> | null
}

const held = new Map<string, HeldLock>()

function forget(path: string): void {
  const lock = held.get(path)
  if (lock?.refreshTimer) clearTimeout(lock.refreshTimer)
  held.delete(path)
}

ownUserState('fileLocks', {
  drop: () => {
    for (const path of [...held.keys()]) forget(path)
  },
  isEmpty: () => held.size === 0,
})

const ownerBody = () => `<owner>${escapeXml(lockOwner())}</owner>`

export interface FileLockOptions {
  mode?: 'lock' | 'unlock' | 'testLock'
  timeout?: number
  exclusive?: boolean
  token?: string
}

/** The raw lock request. */
export const fileLock = (path: string, options: FileLockOptions = {}) =>
  fileRequest('fileLock', {
    fileName: path,
    mode: options.mode ?? 'lock',
    scope: options.exclusive === false ? 'shared' : 'exclusive',
    type: 'write',
    timeTill:
      options.timeout === undefined ? undefined : compactLocal(Date.now() + options.timeout * 1000),
    token: options.token,
    body: ownerBody(),
  })

/** The raw release with the server's other form (a `lockToken`). */
export const fileUnlock = (path: string, token: string) =>
  fileRequest('fileUnlock', { fileName: path, lockToken: token })

async function requestLock(path: string, seconds: number, token?: string): Promise<string> {
  const answer = await fileRequest('fileLock', {
    fileName: path,
    mode: 'lock',
    scope: 'exclusive',
    type: 'write',
    timeTill: compactLocal(Date.now() + seconds * 1000),
    token,
    body: ownerBody(),
  })
  const first = answer[0]
  const found = field(first, 'token') || field(allNamed(answer, 'fileLock')[0], 'token')
  if (!found) {
    throw new Error('fileLock: no token in response — server likely rejected the request')
  }
  return found
}

function scheduleRefresh(path: string): void {
  const lock = held.get(path)
  if (!lock) return
  lock.refreshTimer = setTimeout(() => {
    void refresh(path)
  }, refreshAfterMs)
}

async function refresh(path: string): Promise<void> {
  const lock = held.get(path)
  if (!lock) return
  lock.refreshTimer = null
  try {
    await requestLock(path, LOCK_SECONDS, lock.token)
  } catch (err) {
    console.warn('[fileLock] refresh failed, the lock is left to expire:', err)
    forget(path)
    return
  }
  if (held.get(path) !== lock) return
  lock.expires = Date.now() + LOCK_SECONDS * 1000
  console.log('[fileLock] refreshed', path)
  scheduleRefresh(path)
}

/** Locks a file for `seconds`, renewed every 295 s until it is released. */
export async function lockFileItem(
  path: string,
  seconds = LOCK_SECONDS,
): Promise<{ token: string; expires: number }> {
  const target = serverPath(path)
  const token = await requestLock(target, seconds)
  forget(target)
  const expires = Date.now() + seconds * 1000
  held.set(target, { token, expires, refreshTimer: null })
  scheduleRefresh(target)
  return { token, expires }
}

/** Releases a lock (the given token, else the held one); one already gone counts as released. */
export async function unlockFileItem(path: string, token?: string): Promise<void> {
  const target = serverPath(path)
  const lock = held.get(target)
  if (lock?.refreshTimer) clearTimeout(lock.refreshTimer)
  const useToken = token || lock?.token
  if (!useToken) {
    forget(target)
    return
  }
  try {
    await fileRequest('fileLock', {
      fileName: target,
      mode: 'unlock',
      token: useToken,
      body: ownerBody(),
    })
  } catch (err) {
    forget(target)
    if (isKind(err, 'lockNotFound')) return
    throw err
  }
  forget(target)
}

export interface LockTest {
  locked: boolean
  mine: boolean
  owner?: string
  expires?: number | null
  token?: string
}

/** Whether a file is locked, by whom and until when. */
export async function testFileLock(path: string): Promise<LockTest> {
  let answer
  try {
    answer = await fileRequest('fileLock', { fileName: serverPath(path), mode: 'testLock' })
  } catch (err) {
    if (isKind(err, 'fileLocked')) return { locked: true, mine: false }
    throw err
  }
  if (answer.length === 0) return { locked: false, mine: false }
  const lock = allNamed(answer, 'fileLock')[0] ?? answer[0]
  const owner = field(lock, 'owner') ?? ''
  const till = field(lock, 'timeTill')
  return {
    locked: true,
    owner,
    expires: till ? parseCompact(till) : null,
    token: field(lock, 'token'),
    mine: owner === lockOwner(),
  }
}

/** The token of a lock the page holds on `path`, if any. */
export const getHeldLockToken = (path: string): string | undefined =>
  held.get(serverPath(path))?.token
