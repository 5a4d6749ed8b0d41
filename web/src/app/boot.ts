import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { preloadCredentials } from '@/bridge/credentials'
import { initEngine } from '@/engine/facade'
import { wireNotifications } from '@/services/notify/wiring'
import { useMailStore } from '@/stores/mail'
import { recordInitialState } from '@/stores/storeOwners'
import { installTexts } from '@/texts/i18n'
import App from './App.vue'
import { installCloseToTray } from './closeToTray'
import { endLeftoverSession } from './coldStart'
import { bootStep } from './diagnostics/bootTrace'
import { reportUncaughtIn } from './diagnostics/uncaughtFailures'
import { listenToTrayAndNotices } from './hostEvents'
import { installSessionLifecycle, registerArea } from '@/session/lifecycle'
import { filesSessionSteps } from '@/services/files/sessionSteps'
import { officeSessionSteps } from '@/services/office/sessionSteps'
import { useIMStore } from '@/stores/im'
import { useTasksStore } from '@/stores/tasks'
import { setNavigator } from '@/session/navigation'
import { createAppRouter } from './router'
import { migrateCalendarSelections } from './storageMigration'

export const NOTIFY_CENTER_KIND = 'notify_center'

/** The notification window: stores, router and its one view; no engine, no services. */
function bootNotificationWindow(): void {
  const app = createApp(App)
  reportUncaughtIn(app)
  app.use(createPinia())
  if (window.location.hash === '' || window.location.hash === '#/') {
    window.location.hash = '#/notify-center'
  }
  app.use(createAppRouter())
  installTexts(app)
  app.mount('#app')
}

/** Starts the page of the window it runs in. An engine that fails to load stops the main window. */
export async function boot(): Promise<void> {
  bootStep('boot() entered')
  if (window.__zelvoWindowKind === NOTIFY_CENTER_KIND) {
    bootNotificationWindow()
    return
  }

  await initEngine()
  bootStep('WASM engine ready')
  await preloadCredentials()
  bootStep('Credentials pre-loaded')

  endLeftoverSession()
  installSessionLifecycle()
  registerArea('chat', {
    reset: () => useIMStore().reset(),
    initialize: () => useIMStore().initialize(),
  })
  registerArea('files', filesSessionSteps)
  registerArea('office', officeSessionSteps)
  registerArea('tasks', { startInboxScanner: () => useTasksStore().startInboxScanner() })

  const app = createApp(App)
  reportUncaughtIn(app)
  app.use(createPinia().use(recordInitialState))
  migrateCalendarSelections()
  const router = createAppRouter()
  app.use(router)
  setNavigator(router)
  installTexts(app)
  bootStep('app.mount start')
  app.mount('#app')
  bootStep('app.mount complete')

  await wireNotifications(useMailStore())
  await listenToTrayAndNotices(router)
  await installCloseToTray()
}
