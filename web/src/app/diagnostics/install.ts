import { chooseHost } from '@/bridge/host'
import { installConsoleCapture } from './consoleCapture'
import { installStallMonitor } from './stallMonitor'
import { reportUncaughtFailures } from './uncaughtFailures'

// Imported first by the main module: the host is chosen before anything asks it, and every later
// line is captured.
chooseHost()
installConsoleCapture()
installStallMonitor()
reportUncaughtFailures()
