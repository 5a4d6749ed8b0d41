// Keeping the contacts index current: each contact mailbox is followed through the folder-sync
// registry; an added or updated item is read again and replaces its row, a removed one goes.
import type { Database } from 'sql.js'
import type { ElementObject } from '@/protocol/client'
import { messageOf } from '@/bridge/failure'
import {
  onMailboxModified,
  registerFolderSync,
  triggerFolderSync,
} from '@/services/mail/sync/folderSyncRegistry'
import { contactMailboxNames, fieldOf } from '../server'
import { openIndexHandle } from './localBuild'
import { readRow } from './readRow'
import { deleteRow, insertRow } from './table'

export interface TrackingTarget {
  database: () => Database | null
  changed: () => void
}

let stops: (() => void)[] = []

export function stopTracking(): void {
  for (const stop of stops) stop()
  stops = []
}

export const isTracking = (): boolean => stops.length > 0

export async function startTracking(target: TrackingTarget): Promise<void> {
  stopTracking()
  const handles = new Map<string, string>()
  for (const mailbox of await contactMailboxNames()) {
    let handle: string
    try {
      handle = await openIndexHandle(mailbox)
    } catch (err) {
      console.error('[LocalContactsIndex] folderOpen for incremental sync failed:', messageOf(err))
      continue
    }
    handles.set(mailbox, handle)
    const reread = (uidText: string, data: unknown) => {
      const uid = Number.parseInt(uidText, 10)
      if (!Number.isFinite(uid)) return
      const e = (data ?? { _tagName: 'folderReport' }) as ElementObject
      readRow({
        mailbox,
        handle,
        uid: String(uid),
        subject: fieldOf(e, 'Subject'),
        to: fieldOf(e, 'E-To'),
      })
        .then((values) => {
          const db = target.database()
          if (!db) return
          deleteRow(db, mailbox, uid)
          insertRow(db, mailbox, values)
          target.changed()
        })
        .catch((err: unknown) => console.error('[LocalContactsIndex] re-read failed for', uid, err))
    }
    stops.push(
      registerFolderSync(handle, mailbox, {
        onAdded: reread,
        onUpdated: reread,
        onRemoved: (uidText) => {
          const db = target.database()
          const uid = Number.parseInt(uidText, 10)
          if (!db || !Number.isFinite(uid)) return
          deleteRow(db, mailbox, uid)
          target.changed()
        },
      }),
    )
  }
  stops.push(
    onMailboxModified((mailbox) => {
      const handle = handles.get(mailbox)
      if (handle) triggerFolderSync(handle)
    }),
  )
}
