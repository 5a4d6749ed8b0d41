// The host's page interface as the tests call it inside the page (same shape as the host's).
export interface HostInternals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  transformCallback(callback: (data: unknown) => void, once?: boolean): number
  runCallback(id: number, data: unknown): void
  metadata: { currentWindow: { label: string }; currentWebview: { label: string } }
}

export interface HostWindow {
  __OSTRANE_INTERNALS__?: HostInternals
  __OSTRANE_EVENT_PLUGIN_INTERNALS__?: { unregisterListener(event: string, id: number): void }
  __zelvoWindowKind?: string
  __received?: unknown[]
}
