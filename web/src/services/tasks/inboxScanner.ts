// The inbox scanner: task requests, updates and answers among the newest inbox messages.
import { messageOf } from '@/bridge/failure'
import { parseFullEmail } from '@/engine/messages'
import type { EngineElement } from '@/engine/types'
import { getVEXMOClient, type RequestAttributes } from '@/protocol/client'
import type { NoticeMethod, TaskNotice } from './types'

export const DISABLE_SCANNERS_KEY = 'zelvo-disable-inbox-scanners'
const NEWEST = 15
const METHODS: readonly string[] = ['REQUEST', 'PUBLISH', 'REPLY']

const send = async (operation: string, attributes: RequestAttributes) =>
  (await getVEXMOClient().request(operation, attributes)).data

interface Found {
  emailUid: string
  request: Record<string, unknown>
}

const text = (v: unknown) => (typeof v === 'string' ? v : '')
const num = (v: unknown, fallback: number) => (typeof v === 'number' ? v : fallback)

function noticeOf(group: Found[], now: number): TaskNotice {
  const r = group[0]!.request
  const organizer = r.organizer as { name?: string; email?: string } | null
  return {
    emailUid: group[0]!.emailUid,
    allEmailUids: group.map((f) => f.emailUid),
    iCalUid: text(r.uid),
    iCalendarXml: text(r.iCalendarXml),
    summary: text(r.summary),
    method: text(r.method) as NoticeMethod,
    organizer: organizer ? { name: text(organizer.name), email: text(organizer.email) } : null,
    attendees: Array.isArray(r.attendees)
      ? (r.attendees as Record<string, unknown>[]).map((a) => ({
          name: text(a.name),
          email: text(a.email),
          partstat: text(a.partstat),
        }))
      : [],
    due: text(r.due),
    dtStart: text(r.dtStart),
    priority: num(r.priority, 5),
    percentComplete: num(r.percentComplete, 0),
    status: text(r.status),
    timestamp: now,
  }
}

/** Groups found requests by iCalendar UID, newest message first within a group. */
export function groupRequests(found: readonly Found[], now: number): TaskNotice[] {
  const groups = new Map<string, Found[]>()
  for (const f of found) {
    const uid = text(f.request.uid)
    groups.set(uid, [...(groups.get(uid) ?? []), f])
  }
  return [...groups.values()].map((group) =>
    noticeOf(
      [...group].sort((a, b) => Number(b.emailUid) - Number(a.emailUid)),
      now,
    ),
  )
}

/**
 * Reads the newest inbox messages through the folder handle `handle` and answers one notice per
 * task UID not in `seen`; the handle is closed in every case.
 */
export async function scanInbox(handle: string, seen: ReadonlySet<string>): Promise<TaskNotice[]> {
  const client = getVEXMOClient()
  await send('folderOpen', {
    mailbox: 'INBOX',
    folder: handle,
    sortField: 'INTERNALDATE',
    sortOrder: 'desc',
  })
  try {
    const listed = await send('folderBrowse', {
      folder: handle,
      requestBody: client.formRequestBody({
        xml: { node: 'index', atts: { from: '0', till: String(NEWEST - 1) } },
      }),
    })
    const uids = listed
      .filter((e) => e._tagName === 'folderReport' && typeof e.UID === 'string')
      .map((e) => String(e.UID))
    const found: Found[] = []
    for (const uid of uids) {
      try {
        const answer = await send('folderRead', {
          folder: handle,
          UID: uid,
          totalSizeLimit: '100000',
        })
        const request = parseFullEmail(answer as EngineElement[], 'INBOX', uid).iCalendarRequest as
          | Record<string, unknown>
          | undefined
        if (!request || request.type !== 'vtodo') continue
        if (!METHODS.includes(text(request.method)) || seen.has(text(request.uid))) continue
        found.push({ emailUid: uid, request })
      } catch (err) {
        console.error(`[Tasks] Inbox scan could not read message ${uid}:`, messageOf(err, ''))
      }
    }
    return groupRequests(found, Date.now())
  } finally {
    await send('folderClose', { folder: handle }).catch((err: unknown) =>
      console.error('[Tasks] Inbox scan could not close its folder:', messageOf(err, '')),
    )
  }
}
