// A stored file or folder as one row of the files index, the form `files.db`, the index task and
// the hub's pushes share: the twelve columns, every value text. A lock's token is only written
// for the owner's own lock.
import { compactUtc, isDir, liveLock, nameOf, parentOf, storageOf, timesOf } from './storage.mjs'

/** The index's columns, in their order. */
export const COLUMNS = [
  'path',
  'name',
  'extension',
  'is_directory',
  'size',
  'date_modified',
  'date_created',
  'acl',
  'access_key',
  'content_keywords',
  'parent_path',
  'locks',
]

const TEXT_TYPES = new Set(['txt', 'csv', 'md', 'html', 'htm', 'xml', 'json', 'log', 'vcf', 'ics'])

function extensionOf(name) {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : ''
}

/** The distinct words (three letters or more) of a text file; empty for other files. */
function keywords(name, content) {
  if (!TEXT_TYPES.has(extensionOf(name))) return ''
  const text = Buffer.isBuffer(content) ? content.toString('utf8') : String(content)
  return [...new Set(text.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? [])].slice(0, 200).join(' ')
}

export function fileRow(owner, path) {
  const name = nameOf(path)
  const directory = isDir(owner, path)
  const content = owner.files.get(path)
  const times = timesOf(owner, path)
  const attrs = storageOf(owner).attrs.get(path)
  const lock = liveLock(owner, path)
  return {
    path,
    name,
    extension: directory ? '' : extensionOf(name),
    is_directory: directory ? '1' : '0',
    size: String(directory ? 0 : (content?.length ?? 0)),
    date_modified: times.modified ? compactUtc(times.modified) : '',
    date_created: times.created ? compactUtc(times.created) : '',
    acl: JSON.stringify((attrs?.acl ?? []).map((e) => ({ identity: e.user, rights: e.rights }))),
    access_key: attrs?.accessPwd ?? '',
    content_keywords: directory ? '' : keywords(name, content ?? ''),
    parent_path: parentOf(path),
    locks: JSON.stringify(
      lock
        ? [
            {
              owner: lock.owner,
              token: lock.holder === owner.name ? lock.token : '',
              expires: compactUtc(lock.expires),
            },
          ]
        : [],
    ),
  }
}
