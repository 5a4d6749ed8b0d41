import type { Router } from 'vue-router'
import { listen } from '@/bridge/native'
import { handleNotifyNavigate } from './notifyNavigate'

async function subscribe(event: string, handler: (payload: unknown) => void): Promise<void> {
  try {
    await listen<unknown>(event, (e) => handler(e.payload))
  } catch (err) {
    console.warn(`[Main] could not listen to ${event}:`, err)
  }
}

/** The main window's handlers of the tray items and notice clicks. */
export async function listenToTrayAndNotices(router: Router): Promise<void> {
  // A navigation that fails (a guard redirect, an aborted move) leaves the page where it is.
  const go = (to: Parameters<Router['push']>[0]) => void router.push(to).catch(() => undefined)
  await Promise.all([
    subscribe('tray_compose', () => go({ path: '/', query: { compose: '1' } })),
    subscribe('tray_settings', () => go({ path: '/settings', hash: '#notifications' })),
    subscribe('notify_navigate', (payload) => void handleNotifyNavigate(router, payload)),
  ])
}
