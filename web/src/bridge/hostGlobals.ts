/** The desktop host's page interface, put into every page before the page's own scripts run. */
export interface OstraneInternals {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>
  transformCallback(callback: (data: never) => void, once?: boolean): number
  metadata: {
    currentWindow: { label: string }
    currentWebview: { label: string; windowLabel: string }
  }
}

export interface OstraneEventPluginInternals {
  unregisterListener(event: string, eventId: number): void
}

declare global {
  interface Window {
    __OSTRANE_INTERNALS__?: OstraneInternals
    __OSTRANE_EVENT_PLUGIN_INTERNALS__?: OstraneEventPluginInternals
    /** 'notify_center' in the notification window; absent in the main window. */
    __zelvoWindowKind?: string
    ZELVO_DESKTOP?: unknown
    isDesktopApp?: unknown
  }
}
