/**
 * Steps that other page modules (mail cache, folder synchronisation, engine-cache snapshot loader,
 * files index and sync, office bridge, chat and presence stores, folder-handle cache) run at fixed
 * places of the sign-in, the session start, the recovery and the sign-out. Each module registers its
 * steps when it loads; a step nobody registered does nothing.
 */
export interface SessionHooks {
  /** Forget every open folder handle without telling the server. */
  clearFolderCache: () => void
  /** The paths of the folders open now. */
  getOpenFolders: () => string[]
  /** Ask the folder synchronisation to bring a folder's cache up to date. */
  requestCacheSync: (path: string) => void
  /** Apply the synchronisation settings stored in the preference `CacheSettings`. */
  initSyncSettingsFromPrefs: (cacheSettings: string) => void | Promise<void>
  startSnapshotLoader: () => void | Promise<void>
  startMailSync: () => void | Promise<void>
  startFilesIndex: () => void | Promise<void>
  /** Start the files synchronisation with a first request for the given folder. */
  startFilesSync: (path: string) => void | Promise<void>
  setCacheUsername: (userName: string) => void
  initDesktopCache: () => void | Promise<void>
  /** Whether the mail cache is enabled by the synchronisation settings. */
  loadSyncSettings: () => { enabled: boolean } | Promise<{ enabled: boolean }>
  openMailCacheDb: () => void | Promise<void>
  shutdownDesktopCache: () => void | Promise<void>
  officeSetCredentials: (userName: string, password: string) => void
  officeLogout: () => void | Promise<void>
  imReset: () => void
  imInitialize: () => void | Promise<void>
  presenceReset: () => void
  presenceInitialize: () => void | Promise<void>
}

export type HookName = keyof SessionHooks

const hooks: Partial<SessionHooks> = {}

export function registerSessionHook<K extends HookName>(name: K, fn: SessionHooks[K]): void {
  hooks[name] = fn
}

export function unregisterSessionHook(name: HookName): void {
  delete hooks[name]
}

/** Runs a registered step; without one it answers undefined. */
export function runSessionHook<K extends HookName>(
  name: K,
  ...args: Parameters<SessionHooks[K]>
): ReturnType<SessionHooks[K]> | undefined {
  const fn = hooks[name] as
    | ((...a: Parameters<SessionHooks[K]>) => ReturnType<SessionHooks[K]>)
    | undefined
  return fn ? fn(...args) : undefined
}
