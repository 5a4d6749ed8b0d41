// Downloads a server-built index file through the native download command.
import { downloadFileBase64 } from '@/bridge/files'
import { currentVEXMOClient } from '@/protocol/client'
import { serverBaseUrl } from '@/protocol/serverBase'

const SQLITE_HEADER = 'SQLite format 3'

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** Throws unless `bytes` can be an SQLite database file. */
export function checkSqliteFile(bytes: Uint8Array): void {
  if (bytes.length < 100) throw new Error('File too small')
  const head = String.fromCharCode(...bytes.subarray(0, 16))
  if (!head.startsWith(SQLITE_HEADER)) throw new Error('Not a SQLite database')
}

/** The bytes of the session's index file `name`, or null when it cannot be had (logged). */
export async function downloadIndexFile(name: string, log: string): Promise<Uint8Array | null> {
  try {
    const session = currentVEXMOClient()?.getSessionId() ?? ''
    const url = `${serverBaseUrl()}/Session/${session}/DOWNLOAD/private/index/${name}`
    const base64 = await downloadFileBase64(url)
    if (!base64) return null
    const bytes = decodeBase64(base64)
    checkSqliteFile(bytes)
    return bytes
  } catch (err) {
    console.warn(`${log} download of ${name} failed:`, err)
    return null
  }
}
