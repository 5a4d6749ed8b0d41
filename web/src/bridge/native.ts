import type { CommandArgs, CommandName, CommandResult, EventTarget } from './commands'
import { Failure } from './failure'
import type { OstraneInternals } from './hostGlobals'

/**
 * A page served under this host name counts as a desktop build although it runs outside the
 * host. The name resolves to the loopback interface (every *.localhost name does), so the browser
 * tests can serve the built page under it. A page outside the host serves those tests only: the
 * program always shows the page inside its host.
 */
export const DESKTOP_MARKER_HOST = 'desktop.zelvo.localhost'

export const NOT_IN_HOST = 'Not running in Ostrane'

/**
 * True inside the desktop host: the one test of running there. Evaluated on every call; the page
 * asks the host chosen from it (`host()` of `host.ts`).
 */
export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && Boolean(window.__OSTRANE_INTERNALS__)
}

/** True when the desktop-only features are offered: inside the host, or a page marked as desktop. */
export function isDesktopBuild(): boolean {
  if (isDesktopHost()) return true
  if (typeof window === 'undefined') return false
  return (
    window.location.hostname === DESKTOP_MARKER_HOST ||
    window.ZELVO_DESKTOP === true ||
    window.isDesktopApp === true
  )
}

function internals(): OstraneInternals {
  const found = window.__OSTRANE_INTERNALS__
  if (!found) throw new Failure('notInHost', NOT_IN_HOST)
  return found
}

/**
 * Calls a native command of the table in `commands.ts`. Resolves with its result; rejects with
 * the host's error text unchanged (`kindOf` in failure.ts reads its kind). Outside the host nothing
 * is sent and the call rejects with the `notInHost` failure "Not running in Ostrane".
 */
export function invoke<K extends CommandName>(
  cmd: K,
  ...args: CommandArgs<K>
): Promise<CommandResult<K>> {
  let found: OstraneInternals
  try {
    found = internals()
  } catch (err) {
    return Promise.reject(err)
  }
  const sent: object = args[0] ?? {}
  return found.invoke(cmd, sent as Record<string, unknown>) as Promise<CommandResult<K>>
}

export interface HostEvent<T> {
  event: string
  id: number
  payload: T
}

export interface ListenOptions {
  /** A window label (events sent to that window only) or a full target; default: any window. */
  target?: string | EventTarget
}

function targetOf(options?: ListenOptions): EventTarget {
  const t = options?.target
  if (t === undefined) return { kind: 'Any' }
  if (typeof t === 'string') return { kind: 'AnyLabel', label: t }
  return t
}

/**
 * Subscribes to a host event. Resolves to the function that ends the subscription; rejects when
 * the host refuses the subscription.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (e: HostEvent<T>) => void,
  options?: ListenOptions,
): Promise<() => void> {
  const handlerId = internals().transformCallback(handler as (data: never) => void)
  const eventId = await invoke('plugin:event|listen', {
    event,
    target: targetOf(options),
    handler: handlerId,
  })
  let done = false
  return () => {
    if (done) return
    done = true
    window.__OSTRANE_EVENT_PLUGIN_INTERNALS__?.unregisterListener(event, eventId)
    invoke('plugin:event|unlisten', { event, eventId }).catch((err: unknown) =>
      console.warn('[Bridge] unlisten failed:', event, err),
    )
  }
}

/** Subscribes to a host event for its first delivery only. */
export async function once<T = unknown>(
  event: string,
  handler: (e: HostEvent<T>) => void,
  options?: ListenOptions,
): Promise<() => void> {
  let unlisten: (() => void) | null = null
  let delivered = false
  unlisten = await listen<T>(
    event,
    (e) => {
      if (delivered) return
      delivered = true
      unlisten?.()
      handler(e)
    },
    options,
  )
  if (delivered) unlisten()
  return unlisten
}
