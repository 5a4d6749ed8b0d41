import { installConsoleCapture } from './consoleCapture'
import { installStallMonitor } from './stallMonitor'
import { reportUncaughtFailures } from './uncaughtFailures'

// Imported first by the main module, so that every later line is captured.
installConsoleCapture()
installStallMonitor()
reportUncaughtFailures()
