// The server's list of index changes: the helper task "multimailboxsearch" with the command
// "fetchContactsIndex" answers one task event with {added, deleted} per mailbox.
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { escapeXmlText } from '@/protocol/xml'
import type { IndexChanges } from './table'

export const FETCH_TIMEOUT_MS = 30000

/** `sinceUID` and `knownUIDs` of the request: per mailbox the highest uid and every uid. */
export function indexRequestForms(uids: Map<string, number[]>) {
  const since: string[] = []
  const known: string[] = []
  for (const [mailbox, list] of uids) {
    since.push(`${mailbox}:${Math.max(...list)}`)
    known.push(`${mailbox}:${list.join(',')}`)
  }
  return { sinceUID: since.join('|'), knownUIDs: known.join('|') }
}

const asObject = (v: unknown): Record<string, unknown> | null => {
  if (typeof v === 'string') {
    try {
      return asObject(JSON.parse(v))
    } catch {
      // not JSON: not an event of this task
      return null
    }
  }
  return v && typeof v === 'object' ? (v as Record<string, unknown>) : null
}

/** The changes of a task event, or null when the event is not the index answer. */
export function changesOfEvent(e: ElementObject): IndexChanges | null {
  if (typeof e.taskRef !== 'string' || e.eventName !== 'reportSearchResult') return null
  const payload = asObject(e._text) ?? asObject(e.data)
  if (payload?.type !== 'contactsIndexData') return null
  return (asObject(payload.data) ?? {}) as IndexChanges
}

export async function fetchContactsIndex(uids: Map<string, number[]>): Promise<IndexChanges> {
  const client = getVEXMOClient()
  const param = {
    sessionid: client.getSessionId(),
    command: 'fetchContactsIndex',
    ...indexRequestForms(uids),
  }
  let unsubscribe = () => {}
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    return await new Promise<IndexChanges>((resolve, reject) => {
      unsubscribe = client.onAsync('taskEvent', (e) => {
        const changes = changesOfEvent(e)
        if (changes) resolve(changes)
      })
      timer = setTimeout(() => reject(new Error('fetchContactsIndex timeout')), FETCH_TIMEOUT_MS)
      client
        .request('taskStart', {
          programName: 'multimailboxsearch',
          body: `<param>${escapeXmlText(JSON.stringify(param))}</param>`,
        })
        .catch(reject)
    })
  } finally {
    clearTimeout(timer)
    unsubscribe()
  }
}
