import { bootStep } from '@/app/diagnostics/bootTrace'
import { loadPreferences } from '@/services/uiPrefs'
import type { MountStep } from './mountSteps'

/**
 * What the layout starts when it mounts, in order: the services every view relies on add their
 * step here. A step's failure is logged and the others still run.
 */
export function layoutMountSteps(): MountStep[] {
  return [
    { name: 'trace', run: () => bootStep('MainLayout onMounted entered') },
    { name: 'loadPreferences', run: () => void loadPreferences() },
  ]
}
