// Body lines as mail carries them: no line over 900 characters, no stray control characters.

export const MAX_LINE = 900
const EARLIEST_BREAK = 450

const CONTROLS = /[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]/g

export const stripControls = (text: string): string => text.replace(CONTROLS, '')

const isHighSurrogate = (code: number): boolean => code >= 0xd800 && code <= 0xdbff

/** Where to end the first piece of an over-long line: after a ">" or at a space from 450 on, else 900. */
function breakAt(line: string): number {
  const head = line.slice(0, MAX_LINE)
  const gt = head.lastIndexOf('>')
  if (gt + 1 >= EARLIEST_BREAK) return gt + 1
  const space = head.lastIndexOf(' ')
  if (space >= EARLIEST_BREAK) return space + 1
  return isHighSurrogate(line.charCodeAt(MAX_LINE - 1)) ? MAX_LINE - 1 : MAX_LINE
}

export function splitLongLines(text: string): string {
  const out: string[] = []
  for (const raw of text.split('\n')) {
    const cr = raw.endsWith('\r') ? '\r' : ''
    let line = cr ? raw.slice(0, -1) : raw
    while (line.length > MAX_LINE) {
      const at = breakAt(line)
      out.push(line.slice(0, at) + cr)
      line = line.slice(at)
    }
    out.push(line + cr)
  }
  return out.join('\n')
}

/** A body as it is sent: control characters removed, long lines split. */
export const mailBodyText = (text: string): string => splitLongLines(stripControls(text))
