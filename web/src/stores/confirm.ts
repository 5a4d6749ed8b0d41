import { shallowRef } from 'vue'

export interface ConfirmOptions {
  okLabel?: string
  cancelLabel?: string
}

export interface ConfirmRequest {
  message: string
  okLabel: string
  cancelLabel: string
  resolve: (result: boolean) => void
}

/** The confirmation the shared dialog shows, or null. */
export const confirmRequest = shallowRef<ConfirmRequest | null>(null)

/** Closes the shown confirmation with the given result. */
export function settle(result: boolean): void {
  const request = confirmRequest.value
  if (!request) return
  confirmRequest.value = null
  request.resolve(result)
}

/**
 * Asks for a confirmation in the shared dialog without blocking the page. Only the newest request
 * is shown: one still open when another arrives is settled with false, as if cancelled.
 */
export function appConfirm(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  settle(false)
  return new Promise<boolean>((resolve) => {
    confirmRequest.value = {
      message,
      okLabel: options.okLabel ?? 'OK',
      cancelLabel: options.cancelLabel ?? 'Cancel',
      resolve,
    }
  })
}
