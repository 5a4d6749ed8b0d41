import { logFailure } from '@/bridge/failure'
import { scheduleOfficeInit } from '@/services/office/officeSetup'
import { loadPreferences } from '@/services/uiPrefs'
import { useCalendarStore } from '@/stores/calendar'
import { useIMStore } from '@/stores/im'
import { useImapStore } from '@/stores/imap'
import type { MountStep } from './mountSteps'

/**
 * What the layout starts when it mounts, in order: the services every view relies on add their
 * step here. A step's failure is logged and the others still run.
 */
export function layoutMountSteps(): MountStep[] {
  return [
    { name: 'trace', run: () => globalThis.__boot?.('MainLayout onMounted entered') },
    { name: 'loadPreferences', run: () => void loadPreferences() },
    {
      name: 'imap.init',
      run: () =>
        void useImapStore()
          .init()
          .catch((err: unknown) => console.error('[MainLayout] imap.init failed:', err)),
    },
    // The month's events feed the reminders, and the invitations the "Action Required" panel,
    // before the calendar is ever opened.
    {
      name: 'calendar.loadEvents',
      run: () =>
        void useCalendarStore().loadEvents().catch(logFailure('[MainLayout] calendar events:')),
    },
    // the office editor sets up once the layout has settled; it needs the preferences only
    { name: 'office.init', run: () => scheduleOfficeInit() },
    // The chat binds with the layout, so messages and requests arrive in every view; its start
    // is awaited, so that a failure is logged as this step's.
    { name: 'im.initialize', run: () => useIMStore().initialize() },
  ]
}
