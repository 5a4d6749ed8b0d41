import { invoke, listen } from './native'

const NOT_IN_HOST = 'Not running in Ostrane'

/** The event a close-request handler receives; preventing it keeps the window open. */
export interface CloseRequestedEvent {
  preventDefault(): void
  isPreventDefault(): boolean
}

/** The host's handle of one window, built from its label without any call. */
export interface HostWindow {
  readonly label: string
  /**
   * Runs the handler when the user asks to close the window; unless the handler prevents it, the
   * window is then destroyed. Resolves to the function that ends the subscription.
   */
  onCloseRequested(handler: (e: CloseRequestedEvent) => void | Promise<void>): Promise<() => void>
  hide(): Promise<void>
}

function hostWindow(label: string): HostWindow {
  return {
    label,
    onCloseRequested(handler) {
      return listen(
        'ostrane://close-requested',
        async () => {
          let prevented = false
          await handler({
            preventDefault: () => {
              prevented = true
            },
            isPreventDefault: () => prevented,
          })
          if (!prevented) await invoke('plugin:window|destroy', { label })
        },
        { target: { kind: 'Window', label } },
      )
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
