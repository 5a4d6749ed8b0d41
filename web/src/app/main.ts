// Console capture first: every later module's lines reach the console log.
import './diagnostics/install'
import '../index.css'
import { initTexts, setLanguage } from '@/texts/i18n'
import { boot } from './boot'
import { installBootTrace } from './diagnostics/bootTrace'
import { ensureModalRoot } from './modalRoot'
import { installOnlineTracking } from '@/services/online'

declare global {
  interface Window {
    setLanguage?: (code: string) => void
  }
}

initTexts()
ensureModalRoot()
installOnlineTracking()
installBootTrace()
window.setLanguage = setLanguage

boot().catch((err: unknown) => console.error('[Main] Start-up stopped:', err))
