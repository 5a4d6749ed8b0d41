/** Window events of the protocol client. */
export const NETWORK_ERROR_EVENT = 'zelvo-vexmo-network-error'
export const NETWORK_RECOVERED_EVENT = 'zelvo-vexmo-network-recovered'
export const NOTIFY_EVENT = 'zelvo-notify'
export const FOLDER_HANDLE_STALE_EVENT = 'zelvo:folder-handle-stale'

export function dispatchNetworkError(message: string): void {
  window.dispatchEvent(new CustomEvent(NETWORK_ERROR_EVENT, { detail: { message } }))
}

export function dispatchNetworkRecovered(): void {
  window.dispatchEvent(new CustomEvent(NETWORK_RECOVERED_EVENT))
}
