// Polls in the storage: the own poll folder, saving, reading, listing, removing, and a vote
// written into the file the poll came from without losing what others wrote meanwhile.
import { Failure, logFailure } from '@/bridge/failure'
import { escapeXml } from '@/protocol/xml'
import { fileAttrWrite } from '@/services/files/attributes'
import { fileDirCreate, fileRemove, fileWrite } from '@/services/files/writing'
import { allNamed, fileRequest } from '@/services/files/wire'
import { decodePoll, encodePoll, POLL_FOLDER, pollFileOf } from './pollFile'
import { isUser } from './pollModel'
import type { Poll, PollParticipant, PollSource } from './types'

const own = (id: string): PollSource => ({ owner: '', id })

/** Makes the own poll folder; one that exists already is what is wanted. */
export const ensurePollFolder = () =>
  fileDirCreate(POLL_FOLDER).then(
    () => undefined,
    () => undefined,
  )

/** Writes the whole poll into its file (the signed-in user's own unless `source` says). */
export async function savePoll(poll: Poll, source: PollSource = own(poll.id)): Promise<void> {
  await fileWrite(pollFileOf(source), encodePoll(poll), { type: 'binary' })
}

/** The poll in a file; null when it cannot be read or is no poll. */
export async function loadPoll(source: PollSource): Promise<Poll | null> {
  try {
    return decodePoll(await fileRequest('fileRead', { fileName: pollFileOf(source) }))
  } catch {
    // a poll that cannot be read is left out
    return null
  }
}

/** The polls of the own poll folder. */
export async function listPolls(): Promise<Poll[]> {
  await ensurePollFolder()
  const answer = await fileRequest('fileList', { directory: POLL_FOLDER })
  const ids = allNamed(answer, 'fileInfo')
    .map((e) => String(e.fileName ?? ''))
    .filter((name) => name.endsWith('.json'))
    .map((name) => name.slice(0, -'.json'.length))
  const polls = await Promise.all(ids.map((id) => loadPoll(own(id))))
  return polls.filter((p): p is Poll => p !== null)
}

/** Removes a poll's file; one that is gone already is what is wanted. */
export const removePoll = (id: string) =>
  fileRemove(pollFileOf(own(id))).then(() => undefined, logFailure(`[polls] ${id} not removed:`))

/** Sets the poll file's access password, which the gateway's voting page asks for. */
export const setPollAccessPwd = (poll: Poll) =>
  fileAttrWrite(
    pollFileOf(own(poll.id)),
    `<accessPwd><key>${escapeXml(poll.accessPwd)}</key></accessPwd>`,
  ).then(() => undefined, logFailure('[polls] access password not set:'))

/**
 * Changes the poll in its file: the file is read again just before and `change` applied to what
 * it holds now, so that what others wrote meanwhile (votes of other participants, the gateway's
 * votes for outside ones) stays. Answers the poll as written.
 */
export async function updatePollFile(
  source: PollSource,
  change: (current: Poll) => Poll,
): Promise<Poll> {
  const current = decodePoll(await fileRequest('fileRead', { fileName: pollFileOf(source) }))
  if (!current) throw new Failure('notFound', 'The poll can no longer be read')
  const next = change(current)
  await savePoll(next, source)
  return next
}

/** Writes only `userName`'s votes and answer into the poll's file (see `updatePollFile`). */
export const saveOwnRow = (source: PollSource, userName: string, row: PollParticipant) =>
  updatePollFile(source, (current) => {
    if (!current.participants.some((p) => isUser(p.email, userName)))
      throw new Failure('notFound', 'You are not a participant of this poll')
    return {
      ...current,
      participants: current.participants.map((p) =>
        isUser(p.email, userName) ? { ...p, votes: { ...row.votes }, responded: row.responded } : p,
      ),
    }
  })
