import { appendConsoleLine } from '@/bridge/consoleLog'
import { host } from '@/bridge/host'
import { formatConsoleLine, isNotConnected, type ConsoleLevel } from './consoleLine'
import { NotConnectedLimiter } from './floodLimiter'

const WRAPPED: [keyof Pick<Console, 'log' | 'info' | 'warn' | 'error'>, ConsoleLevel][] = [
  ['log', 'LOG'],
  ['info', 'INFO'],
  ['warn', 'WARN'],
  ['error', 'ERROR'],
]

function captureSwitchedOn(): boolean {
  try {
    return window.localStorage.getItem('zelvo-console-tail') !== '0'
  } catch {
    return true
  }
}

/**
 * Copies every console line into the native console log, inside the desktop host and unless
 * switched off. The developer console shows everything as before; logging never throws.
 */
export function installConsoleCapture(): boolean {
  if (!host().native || !captureSwitchedOn()) return false
  const limiter = new NotConnectedLimiter()
  for (const [name, level] of WRAPPED) {
    const original = console[name].bind(console)
    console[name] = (...args: unknown[]) => {
      try {
        original(...args)
      } catch {
        // The developer console failing must not stop the copy to the log.
      }
      try {
        const now = Date.now()
        let line: string | null = formatConsoleLine(level, args, new Date(now))
        if (isNotConnected(args)) line = limiter.admit(line, now)
        // a log file that cannot be written is ignored: the developer console has the line
        if (line !== null) appendConsoleLine(line).catch(() => undefined)
      } catch {
        // Logging never throws into the caller.
      }
    }
  }
  return true
}
