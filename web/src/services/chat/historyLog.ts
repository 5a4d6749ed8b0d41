// The server's chat history logs ("private/IM/<peer>.log") read backwards in chunks of bytes. A
// chunk that does not start at the file's start begins inside a line (maybe inside a character):
// that part is left for the next older chunk, so only whole lines are ever decoded.

export const IM_DIRECTORY = 'private/IM'
export const HISTORY_CHUNK_BYTES = 4000

/** Reads `limit` bytes of a log from `position`; answers them with the file's size. */
export type ReadLogBytes = (
  position: number,
  limit: number,
) => Promise<{ bytes: Uint8Array; fileSize: number }>

/**
 * The log file of a peer, or null when the peer cannot name a file in the chat folder (a path
 * separator, a control character, "." or ".."): such a peer has no history.
 */
export function historyFileName(peer: string): string | null {
  if (peer === '' || peer === '.' || peer === '..' || /[/\\\u0000-\u001f\u007f]/.test(peer)) {
    return null
  }
  return `${IM_DIRECTORY}/${peer}.log`
}

/** Whole lines of bytes as text, without line ends; a last empty line is left out. */
export function decodeLines(bytes: Uint8Array): string[] {
  const lines = new TextDecoder('utf-8').decode(bytes).split('\n')
  if (lines[lines.length - 1] === '') lines.pop()
  return lines.map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line))
}

export interface HistoryChunk {
  /** The chunk's whole lines, oldest first. */
  lines: string[]
  /** Where the chunk starts: the position the next older chunk ends at. */
  start: number
}

const NEWLINE = 0x0a

/**
 * The lines before `position` (a line start, or the file's end): the chunk's bytes from its first
 * line start on. A line longer than a chunk widens the read until a line start (or the file's
 * start) is inside it.
 */
export async function readChunkBefore(read: ReadLogBytes, position: number): Promise<HistoryChunk> {
  let start = Math.max(0, position - HISTORY_CHUNK_BYTES)
  for (;;) {
    const { bytes } = await read(start, position - start)
    if (start === 0) return { lines: decodeLines(bytes), start: 0 }
    // A line start strictly inside the chunk: after a line break that is not its last byte.
    const lineBreak = bytes.subarray(0, bytes.length - 1).indexOf(NEWLINE)
    if (lineBreak >= 0) {
      return { lines: decodeLines(bytes.subarray(lineBreak + 1)), start: start + lineBreak + 1 }
    }
    start = Math.max(0, start - HISTORY_CHUNK_BYTES)
  }
}
