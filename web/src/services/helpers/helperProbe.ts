import { zoomSettings } from '@/services/calendar/zoom'
import { httpCall } from '@/services/files/httpCall'
import { prefText } from '@/services/prefs/serverPrefs'
import { processSessionReadStatus } from '@/engine/facade'
import { getVEXMOClient } from '@/protocol/client'
import { ownUserState } from '@/protocol/userState'
import { escapeXmlText } from '@/protocol/xml'

export interface HelperStatus {
  emailIndex: boolean | null
  fileIndex: boolean | null
  sharingDb: boolean | null
  zoom: boolean | null
}

/** How long the mail-index probe waits for its task to report. */
export const EMAIL_INDEX_PROBE_MS = 2000

const initial = (): HelperStatus => ({
  emailIndex: null,
  fileIndex: null,
  sharingDb: null,
  zoom: null,
})

let status: HelperStatus = initial()

export function getHelperStatus(): HelperStatus {
  return { ...status }
}

export function resetHelperStatus(): void {
  status = initial()
}

ownUserState('helperStatus', {
  drop: resetHelperStatus,
  isEmpty: () => Object.values(status).every((known) => known === null),
})

function param(value: unknown): string {
  return `<param>${escapeXmlText(JSON.stringify(value))}</param>`
}

async function emailIndex(): Promise<boolean> {
  const client = getVEXMOClient()
  const unsubscribe: Array<() => void> = []
  try {
    return await new Promise<boolean>((resolve) => {
      const timer = setTimeout(() => resolve(false), EMAIL_INDEX_PROBE_MS)
      const done = (result: boolean): void => {
        clearTimeout(timer)
        resolve(result)
      }
      unsubscribe.push(client.onAsync('taskEvent', () => done(true)))
      unsubscribe.push(client.onAsync('taskCreated', () => undefined))
      client
        .request('taskStart', {
          programName: 'multimailboxsearch',
          body: param({
            sessionid: client.getSessionId(),
            setName: '__probe__',
            query: {
              filter: '__probe__',
              filterField: '',
              mailbox: ['INBOX'],
              msgFields: ['Subject'],
            },
          }),
        })
        .catch(() => done(false))
    })
  } finally {
    for (const off of unsubscribe) off()
  }
}

async function ping(programName: string): Promise<boolean> {
  try {
    await getVEXMOClient().request('taskStart', { programName, body: param({ command: 'ping' }) })
    return true
  } catch {
    // a helper that does not answer counts as not running
    return false
  }
}

async function zoom(): Promise<boolean> {
  if (prefText('MPZoomEnabled') !== 'YES' || !prefText('MPZoomAccountId')) return false
  try {
    const answer = await httpCall(zoomSettings().service, { timeout: 1 })
    return answer.responseCode > 0
  } catch {
    // a meeting service that does not answer counts as not there
    return false
  }
}

async function timed(label: string, probe: () => Promise<boolean>): Promise<boolean> {
  const started = performance.now()
  const result = await probe()
  console.log(
    `[SETTINGS-PERF] probe ${label} → ${result} in ${Math.round(performance.now() - started)}ms`,
  )
  return result
}

/** Probes the server's helper programs at once; the result replaces the helper status. */
export async function probeHelperStatus(): Promise<HelperStatus> {
  const [e, f, s, z] = await Promise.all([
    timed('emailIndex', emailIndex),
    timed('fileIndex', () => ping('filesindex')),
    timed('sharingDb', () => ping('accessrights')),
    timed('zoom', zoom),
  ])
  status = { emailIndex: e, fileIndex: f, sharingDb: s, zoom: z }
  return getHelperStatus()
}

export interface AccountStatus {
  mailboxSize: number
  mailboxQuota: number
  messagesTotal: number
  messagesUnread: number
  fileStorageSize: number
  fileStorageQuota: number
  encryptedMailboxesAllowed: boolean
}

const STATUS_ELEMENTS = ['currentStatus', 'readStatus', 'accountStatus']

/** The account status: the engine's record, and whether encrypted mailboxes are allowed. */
export async function readStatus(): Promise<AccountStatus> {
  const { data } = await getVEXMOClient().request('readStatus')
  const record = processSessionReadStatus<Omit<AccountStatus, 'encryptedMailboxesAllowed'>>(data)
  const allowed = data
    .filter((e) => STATUS_ELEMENTS.includes(e._tagName))
    .some((e) =>
      (e._children ?? []).some(
        (c) =>
          c._tagName === 'EncryptedMailboxesAllowed' && (c._text ?? '').toUpperCase() === 'YES',
      ),
    )
  return { ...record, encryptedMailboxesAllowed: allowed }
}
