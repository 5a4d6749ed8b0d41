import { invoke, listen, NOT_IN_HOST } from './native'

/** The host's handle of one window, built from its label without any call. */
export interface HostWindow {
  readonly label: string
  /**
   * Runs the handler when the user asks to close the window. The window stays: the host leaves a
   * window with a close listener to the page, which may only hide it (destroying is not allowed).
   * Resolves to the function that ends the subscription.
   */
  onCloseRequested(handler: () => void | Promise<void>): Promise<() => void>
  hide(): Promise<void>
}

function hostWindow(label: string): HostWindow {
  return {
    label,
    onCloseRequested(handler) {
      return listen('ostrane://close-requested', () => handler(), {
        target: { kind: 'Window', label },
      })
    },
    async hide() {
      await invoke('plugin:window|hide', { label })
    },
  }
}

/** The window that shows this page; outside the host it fails with "Not running in Ostrane". */
export function getCurrentWindow(): HostWindow {
  const internals = window.__OSTRANE_INTERNALS__
  if (!internals) throw new Error(NOT_IN_HOST)
  return hostWindow(internals.metadata.currentWindow.label)
}
