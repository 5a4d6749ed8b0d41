// A user's session from sign-in to sign-out, as the steps that run at each place in their order.
// The areas of the page take part here: the mail side and the presence with their own steps, and
// the areas that register themselves (the mail cache snapshot, files, office, tasks, chat) with theirs,
// which run only once registered.
import { clearStoredCredentials, storeCredentials } from '@/bridge/credentials'
import { currentVEXMOClient, getVEXMOClient, type VEXMOClient } from '@/protocol/client'
import { logFailure, messageOf } from '@/bridge/failure'
import { installSessionPhases, type AcceptedSignIn } from '@/protocol/sessionPhases'
import { dropUserState } from '@/protocol/userState'
import * as mail from '@/services/mail/sessionSteps'
import { removeServerLeftovers } from '@/services/caldav/serverLeftovers'
import { initContactsIndex } from '@/services/contacts/index/contactsIndex'
import { prefText, readPrefs } from '@/services/prefs/serverPrefs'
import { useAuthStore } from '@/stores/auth'
import { usePresenceStore } from '@/stores/presence'
import { applyLanguage } from '@/texts/i18n'
import { navigate } from './navigation'

/** The engine-cache snapshot loader of the mail cache: it starts with the session. */
export interface CacheSnapshotSteps {
  start(): unknown
}

/** The files area: its index and its synchronisation start with the session. */
export interface FilesSteps {
  startIndex(): unknown
  startSync(path: string): unknown
}

/** The office area: it signs in with the user's credentials and out with the session. */
export interface OfficeSteps {
  setCredentials(userName: string, password: string): void
  logout(): unknown
}

/** The tasks area: the inbox scanner looks for task invitations from the session's start. */
export interface TasksSteps {
  startInboxScanner(): unknown
}

/** The chat (`im`) area: after a recovery it starts afresh on the new session. */
export interface ChatSteps {
  reset(): void
  initialize(): unknown
}

interface AreaSteps {
  cacheSnapshot: CacheSnapshotSteps
  files: FilesSteps
  office: OfficeSteps
  tasks: TasksSteps
  chat: ChatSteps
}

const areas: Partial<AreaSteps> = {}

/** An area takes part in the session with its steps (null: no longer). */
export function registerArea<K extends keyof AreaSteps>(name: K, steps: AreaSteps[K] | null): void {
  if (steps) areas[name] = steps
  else delete areas[name]
}

interface Step<C> {
  name: string
  run: (context: C) => unknown
  /** Only while this holds (an area's step: once the area registered). */
  when?: () => boolean
}

const step = <C>(name: string, run: (context: C) => unknown, when?: () => boolean): Step<C> => ({
  name,
  run,
  when,
})

function due<C>(steps: Step<C>[]): Step<C>[] {
  return steps.filter((s) => !s.when || s.when())
}

// A remembered sign-in starts: the user's cache file loads beside the sign-in request.
const resuming: Step<string>[] = [
  step('kept mail', (userName) =>
    mail
      .preloadDesktopCache(userName)
      .catch((err: unknown) => console.warn('[auth] kept mail not loaded:', messageOf(err, ''))),
  ),
]

// Sign-in: before the request, nothing of an earlier session stays open.
const beforeSignIn: Step<void>[] = [step('clear folder handles', () => mail.clearFolderCache())]

// The mail cache of the signed-in user; a failure leaves the page without it, not signed out.
async function setUpMailCache(signIn: AcceptedSignIn): Promise<void> {
  try {
    mail.setCacheUsername(signIn.userName)
    try {
      await mail.startDesktopCache()
    } catch (err) {
      console.warn('[auth] Desktop cache initialization failed, will use IndexedDB', err)
    }
    if (mail.mailCacheEnabled()) await mail.openMailCache()
  } catch (err) {
    console.error(signIn.cacheErrorLine, err)
  }
}

// Sign-in: the server accepted it (and its second factor). A failing step fails the sign-in.
const accepted: Step<AcceptedSignIn>[] = [
  step(
    'office credentials',
    (s) => areas.office?.setCredentials(s.userName, s.password),
    () => areas.office !== undefined,
  ),
  step('preferences', () => readPrefs()),
  step('language', () => {
    const language = prefText('Language')
    if (language) applyLanguage(language)
  }),
  step('skin', () => getVEXMOClient().setSkinFromPrefs(prefText('SkinName') || undefined)),
  step('sync settings', () => mail.initSyncSettingsFromPrefs(prefText('CacheSettings'))),
  // The supervisor, with the recovery it registers as it loads, comes with the first accepted
  // sign-in: a page that drives only the protocol client runs without it.
  step('heartbeat', async () => (await import('@/protocol/supervisor')).initializeSession()),
  step('mail cache', setUpMailCache),
  step('remember server', (s) => useAuthStore().rememberServer(s.server)),
  step('store credentials', (s) => storeCredentials(s.server, s.userName, s.password)),
  step('session record', () => useAuthStore().takeSession(getVEXMOClient().session)),
  step('presence', () => {
    void usePresenceStore()
      .initialize()
      .catch((err: unknown) => console.warn('[auth] presence start failed:', err))
  }),
]

// Session start: the client's session is up. Each step runs on its own; a failure is logged.
const started: Step<VEXMOClient>[] = [
  step(
    'snapshot loader',
    () => areas.cacheSnapshot?.start(),
    () => areas.cacheSnapshot !== undefined,
  ),
  step('mail sync', () => mail.startMailSync()),
  step('contacts index', () => initContactsIndex()),
  // in the background: nothing of the session waits for the server's old pseudo-folders to go
  step('native folder cleanup', (client) => {
    void removeServerLeftovers(client).catch(logFailure('[Cleanup] failed:'))
  }),
  step('notify register', (client) =>
    client.hub.register(client.getUserName(), () => mail.requestFolderSync('INBOX')),
  ),
  step(
    'files index',
    () => areas.files?.startIndex(),
    () => areas.files !== undefined,
  ),
  step(
    'files sync',
    () => areas.files?.startSync('/'),
    () => areas.files !== undefined,
  ),
  step(
    'task inbox scanner',
    () => areas.tasks?.startInboxScanner(),
    () => areas.tasks !== undefined,
  ),
]

// Recovery: a lost session came back. One step after the other; a failure is logged and the next
// step runs. The server's folders that were open are brought up to date, one step each.
const serverFolder = (path: string): boolean =>
  !path.startsWith('__imap__/') && !path.startsWith('__local__/')
const recovered = (client: VEXMOClient, openFolders: string[]): Step<void>[] => [
  step('kickAsyncPoll', () => client.kickAsyncPoll()),
  step('clearFolderCache', () => mail.clearFolderCache()),
  ...openFolders
    .filter(serverFolder)
    .map((path) => step(`requestCacheSync ${path}`, () => mail.requestFolderSync(path))),
  step(
    'im reset',
    () => areas.chat?.reset(),
    () => areas.chat !== undefined,
  ),
  step('presence reset', () => usePresenceStore().reset()),
  step(
    'im initialize',
    () => areas.chat?.initialize(),
    () => areas.chat !== undefined,
  ),
  step('presence initialize', () => usePresenceStore().initialize()),
]

const closeMailCache = step('close mail cache', async () => {
  try {
    await mail.shutdownDesktopCache()
  } catch (err) {
    console.warn('[auth] desktop cache shutdown failed:', err)
  }
})
const dropUserStates = step('drop per-user state', () => dropUserState())
const showSignIn = step('show sign-in', () => navigate('/login'))

// A remembered sign-in that gave no session: what showed of the user goes, the sign-in shows.
const resumeEnded: Step<void>[] = [closeMailCache, dropUserStates, showSignIn]

// Sign-out: the session ends, then every owner of per-user state drops it, then the sign-in shows.
const signOut: Step<void>[] = [
  // sign-out goes on whatever the server says: a session it could not end expires there
  step('server logout', () =>
    currentVEXMOClient()
      ?.logout()
      .catch(() => undefined),
  ),
  step(
    'office logout',
    async () => {
      try {
        await areas.office?.logout()
      } catch (err) {
        console.warn('[auth] office sign-out failed:', err)
      }
    },
    () => areas.office !== undefined,
  ),
  step('forget sign-in', () => useAuthStore().forgetSignIn()),
  step('clear stored credentials', () => clearStoredCredentials()),
  closeMailCache,
  dropUserStates,
  showSignIn,
]

async function runInOrder<C>(steps: Step<C>[], context: C): Promise<void> {
  for (const s of due(steps)) await s.run(context)
}

async function runEachLogged(steps: Step<void>[], prefix: string): Promise<void> {
  for (const s of due(steps)) {
    await Promise.resolve()
      .then(() => s.run())
      .catch((err: unknown) => console.warn(`${prefix} ${s.name} failed:`, messageOf(err, '')))
  }
}

/** Makes this list the session's: the sign-in, the protocol client and its supervisor run it. */
export function installSessionLifecycle(): void {
  installSessionPhases({
    resuming: (userName) => {
      for (const s of due(resuming)) s.run(userName)
    },
    resumeEnded: () => runInOrder(resumeEnded, undefined),
    beforeSignIn: () => {
      for (const s of due(beforeSignIn)) s.run()
    },
    accepted: (signIn) => runInOrder(accepted, signIn),
    started: (client) => {
      for (const s of due(started)) {
        void Promise.resolve()
          .then(() => s.run(client))
          .catch((err: unknown) => console.warn(`[VEXMO] ${s.name} failed:`, messageOf(err, '')))
      }
    },
    openFolders: () => mail.openFolderPaths(),
    recovered: (client, openFolders) => runEachLogged(recovered(client, openFolders), '[recover]'),
    signOut: () => runInOrder(signOut, undefined),
  })
}
