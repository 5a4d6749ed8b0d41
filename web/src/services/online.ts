import { ref } from 'vue'

/** True while the browser reports no network; shared by every module that asks. */
export const isOffline = ref(typeof navigator !== 'undefined' && !navigator.onLine)

let installed = false

export function installOnlineTracking(): void {
  if (installed) return
  installed = true
  isOffline.value = !navigator.onLine
  window.addEventListener('online', () => (isOffline.value = false))
  window.addEventListener('offline', () => (isOffline.value = true))
}
