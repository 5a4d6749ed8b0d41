// "fetchContactsIndex", a command of the helper task "multimailboxsearch": the page names per
// contact mailbox the highest UID it indexed ("sinceUID", "<mailbox>:<uid>" joined by "|") and
// every UID it holds ("knownUIDs", "<mailbox>:<uid>,<uid>" joined by "|"); one task event
// answers `contactsIndexData` with the items it lacks (`added`) and the UIDs that are gone
// (`deleted`), per mailbox. The task's other commands stay the mail search's.
import { programs } from '../src/ops/tasks.mjs'
import { el, esc } from '../src/xml.mjs'
import '../search/index.mjs'
import { contactMailboxes, entryOf } from './indexRows.mjs'
import { contactsState } from './state.mjs'

/** "<mailbox>:<values>" joined by "|" as a map; the mailbox ends at the last ":". */
function byMailbox(text) {
  const out = new Map()
  for (const part of String(text ?? '').split('|')) {
    const colon = part.lastIndexOf(':')
    if (colon > 0) out.set(part.slice(0, colon), part.slice(colon + 1))
  }
  return out
}

/** {added: {mailbox: [entries]}, deleted: {mailbox: [uids]}} for what the page holds. */
export function indexChanges(world, user, sinceUID, knownUIDs) {
  const since = byMailbox(sinceUID)
  const known = new Map(
    [...byMailbox(knownUIDs)].map(([m, uids]) => [
      m,
      new Set(uids.split(',').filter(Boolean).map(Number)),
    ]),
  )
  const added = {}
  const deleted = {}
  const present = new Set()
  for (const mailbox of contactMailboxes(world, user)) {
    present.add(mailbox.path)
    const held = known.get(mailbox.path)
    const highest = Number(since.get(mailbox.path) ?? 0)
    const missing = [...mailbox.messages.values()].filter((m) =>
      held ? !held.has(m.uid) : m.uid > highest,
    )
    if (missing.length > 0) added[mailbox.path] = missing.map(entryOf)
    const gone = [...(held ?? [])].filter((uid) => !mailbox.messages.has(uid))
    if (gone.length > 0) deleted[mailbox.path] = gone
  }
  // a mailbox the page indexed that no longer exists: all its UIDs are gone
  for (const [path, uids] of known)
    if (!present.has(path) && uids.size > 0) deleted[path] = [...uids]
  return { added, deleted }
}

const search = programs.get('multimailboxsearch')
if (!search) throw new Error('the mail search task must be registered before the contacts index')

programs.set('multimailboxsearch', {
  ...search,
  start(task, param) {
    if (param?.command !== 'fetchContactsIndex') return search.start(task, param)
    task.contactsIndex = true
    task.session.push(el('taskCreated', { taskRef: task.ref, programName: task.program }))
    if (contactsState(task.world).index.silent) return
    const data = indexChanges(task.world, task.session.user, param.sinceUID, param.knownUIDs)
    task.session.push(
      el(
        'taskEvent',
        { taskRef: task.ref, eventName: 'reportSearchResult' },
        esc(JSON.stringify({ type: 'contactsIndexData', data })),
      ),
    )
  },
  // the search's own events ask for results a contacts index task has none of
  onEvent(task, eventName) {
    if (!task.contactsIndex) search.onEvent(task, eventName)
  },
})
