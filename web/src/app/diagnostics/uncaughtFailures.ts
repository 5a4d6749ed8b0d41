// Failures nobody caught reach the console, and through the console capture the native console
// log: an error a component raised (Vue's app-level handler), a promise rejected with nobody
// waiting, an exception that left every handler.
import type { App } from 'vue'

/** Logs the errors of APP's components that no component handled. */
export function reportUncaughtIn(app: App): void {
  app.config.errorHandler = (err, _instance, info) =>
    console.error(`[Main] Uncaught error in ${info}:`, err)
}

/** Logs rejections nobody handled and exceptions that reached the window. */
export function reportUncaughtFailures(): void {
  window.addEventListener('unhandledrejection', (event) =>
    console.error('[Main] Unhandled rejection:', event.reason),
  )
  window.addEventListener('error', (event) =>
    console.error('[Main] Uncaught exception:', event.error ?? event.message),
  )
}
