import { maskingReplacer, maskText } from './maskLine'

export type ConsoleLevel = 'LOG' | 'INFO' | 'WARN' | 'ERROR'

function formatArg(arg: unknown): string {
  if (typeof arg === 'string') return arg
  if (arg instanceof Error) return arg.stack || arg.message
  try {
    return JSON.stringify(arg, maskingReplacer) ?? ''
  } catch {
    return String(arg)
  }
}

/**
 * One line of the native console log: the UTC time with milliseconds, the level in brackets, then
 * the arguments joined by blanks, with every secret masked.
 */
export function formatConsoleLine(
  level: ConsoleLevel,
  args: readonly unknown[],
  now: Date,
): string {
  return maskText(`${now.toISOString()} [${level}] ${args.map(formatArg).join(' ')}`)
}

/** True for the error that a lost server connection raises many times a second. */
export function isNotConnected(args: readonly unknown[]): boolean {
  return args.some(
    (a) =>
      (a instanceof Error && a.message === 'Not connected') ||
      (typeof a === 'string' && a.includes('Error: Not connected')),
  )
}
