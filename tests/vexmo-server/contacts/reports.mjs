// Live changes of a contact mailbox: one `folderReport` per change on every handle open on it (in
// every session, the handle that made the change too), then `mailboxModified` to the owner's
// sessions. Added and updated items carry their summary; removed ones their UID.
import { el } from '../src/xml.mjs'
import { summaryInner } from '../mail/ops.mjs'
import { unseenOf } from '../mail/store.mjs'

/** changes: [{mode: "added" | "updated" | "removed", uid, message}] */
export function reportChanges(world, owner, mailbox, changes) {
  if (changes.length === 0) return
  for (const session of world.target({})) {
    for (const [handle, view] of session.mailHandles ?? []) {
      if (view.mailbox !== mailbox) continue
      for (const { mode, uid, message } of changes) {
        const atts = { folder: handle, mode, UID: String(uid) }
        session.push(
          mode === 'removed'
            ? el('folderReport', atts)
            : el('folderReport', atts, summaryInner(message)),
        )
      }
    }
    if (session.user === owner) {
      session.push(
        el('mailboxModified', {
          mailbox: mailbox.path,
          Messages: String(mailbox.messages.size),
          Unseen: String(unseenOf(mailbox)),
        }),
      )
    }
  }
}
