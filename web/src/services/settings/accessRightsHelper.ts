// The server's access-rights helper program: one task per command, its answer an asynchronous
// task event. A helper that fails outright is taken as missing for the rest of the page's life.
import { Failure, messageOf } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { escapeXmlText } from '@/protocol/xml'

export const HELPER_TIMEOUT_MS = 30000

let missing = false

/** True once a listing command failed outright: the helper is not installed on the server. */
export const helperMissing = (): boolean => missing

function answerOf(element: ElementObject, command: string): { found: boolean; data: unknown } {
  if (element.eventName !== 'reportSearchResult') return { found: false, data: undefined }
  const text = element._text ?? (typeof element.data === 'string' ? element.data : '')
  try {
    const parsed = JSON.parse(text) as Record<string, unknown>
    if (parsed.type !== 'accessRightsData' || parsed.command !== command) {
      return { found: false, data: undefined }
    }
    const data =
      typeof parsed.data === 'string' ? (JSON.parse(parsed.data) as unknown) : parsed.data
    return { found: true, data }
  } catch {
    // Another task's event with text that is not JSON: not this command's answer.
    return { found: false, data: undefined }
  }
}

/** The helper's `<param>` body: the JSON as escaped text, as the index tasks send it. */
export function helperParam(record: Record<string, unknown>): string {
  return `<param>${escapeXmlText(JSON.stringify(record))}</param>`
}

/** Runs one helper command; its `data`, or a failure with the helper's error or the timeout text. */
export async function runHelper<T>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const client = getVEXMOClient()
  const sessionid = client.session?.urlID ?? ''
  let stop = (): void => undefined
  try {
    return await new Promise<T>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Failure('timedOut', `${command} timeout (30s)`)),
        HELPER_TIMEOUT_MS,
      )
      const off = client.onAsync('taskEvent', (element) => {
        const answer = answerOf(element, command)
        if (!answer.found) return
        clearTimeout(timer)
        const data = answer.data as Record<string, unknown> | null
        if (data && typeof data === 'object' && typeof data.error === 'string') {
          reject(new Failure('refused', data.error))
        } else {
          resolve(answer.data as T)
        }
      })
      stop = () => {
        clearTimeout(timer)
        off()
      }
      client
        .request('taskStart', {
          programName: 'accessrights',
          body: helperParam({ sessionid, command, ...args }),
        })
        .catch(reject)
    })
  } finally {
    stop()
  }
}

/** A listing command: on an outright failure the helper is marked missing and EMPTY is given. */
export async function listFromHelper<T>(command: string, empty: T): Promise<T> {
  if (missing) return empty
  try {
    return await runHelper<T>(command)
  } catch (err) {
    missing = true
    console.warn(
      `[AccessRights] ${command} failed — access-rights-helper not installed or accessrights PBX app missing:`,
      messageOf(err),
    )
    return empty
  }
}
