// Per-file attributes: the sharing and lock marks of listed items, public links, guest uploads
// and the access rights of other users.
import { processACLList, processFetchItemAttributes, processFileAttributes } from '@/engine/facade'
import { escapeXml } from '@/protocol/xml'
import { getPublicUrl, getUploadUrl, getViewerUrl } from './addresses'
import { additionalStateOf, type AclEntry, type FileAttributes, type FileItem } from './items'
import { formatRightsStr, newAccessPassword, serverPath } from './paths'
import { allNamed, childOf, field, fileRequest, type ElementObject } from './wire'
import { fileWrite, removeItem } from './writing'

export const fileAttrRead = (path: string) => fileRequest('fileAttrRead', { fileName: path })
export const fileAttrWrite = (path: string, body: string) =>
  fileRequest('fileAttrWrite', { fileName: path, body })

/** The access password in a raw answer element: its `accessPwd` attribute or child. */
function rawAccessPwd(element: ElementObject | undefined): string {
  if (!element) return ''
  const attribute = element.accessPwd
  if (typeof attribute === 'string') return attribute
  const child = childOf(element, 'accessPwd')
  if (!child) return ''
  const key = childOf(child, 'key')
  return key
    ? (key._text ?? field(key, 'value') ?? '')
    : (field(child, 'value') ?? child._text ?? '')
}

/** The lock in an answer element: a `locks` entry, a `fileLockData` child, or an `elem` child. */
function lockOf(element: ElementObject | undefined): ElementObject | undefined {
  return (
    childOf(childOf(element, 'locks'), 'elem') ??
    childOf(element, 'fileLockData') ??
    childOf(element, 'elem')
  )
}

interface LockMark {
  owner: string
  token: string
  until: string
}

function lockMark(element: ElementObject | undefined): LockMark | null {
  const lock = lockOf(element)
  if (!lock) return null
  const child = (name: string) => childOf(lock, name)?._text
  const attr = (name: string) =>
    typeof lock[name] === 'string' ? (lock[name] as string) : undefined
  return {
    owner: child('owner') ?? child('user') ?? attr('owner') ?? attr('user') ?? '',
    token: field(lock, 'token') ?? '',
    until: field(lock, 'expires') ?? field(lock, 'timeTill') ?? '',
  }
}

/** Fills the sharing and lock marks of each item from the server, one request after another. */
export async function fetchItemAttributes(items: FileItem[]): Promise<void> {
  for (const item of items) {
    let answer: ElementObject[]
    try {
      answer = await fileAttrRead(item.path)
    } catch {
      // an item whose attributes cannot be read keeps the marks it has
      continue
    }
    const parsed = processFetchItemAttributes<{
      isShared?: boolean
      hasACL?: boolean
      hasPublicLink?: boolean
    }>(answer)
    let publicLink = parsed.hasPublicLink === true
    let acl = parsed.hasACL === true
    const first = answer[0]
    if (parsed.isShared !== true) {
      publicLink = publicLink || rawAccessPwd(first) !== ''
      acl = acl || childOf(first, 'ACL') !== undefined
    }
    item.hasPublicLink = publicLink
    item.hasACL = acl
    item.isShared = publicLink || acl
    item.additionalState = additionalStateOf(publicLink, acl)
    const lock = lockMark(first)
    item.isLocked = lock !== null
    item.lockedBy = lock?.owner ?? ''
    item.lockToken = lock?.token ?? ''
    item.lockTimeTill = lock?.until ?? ''
  }
}

const withDisplay = (user: string, rights: string): AclEntry => ({
  user,
  rights,
  displayRights: formatRightsStr(rights),
})

/** The access rights of other users on a path. */
export async function getACL(path: string): Promise<AclEntry[]> {
  const answer = await fileAttrRead(serverPath(path))
  const keyed = allNamed(answer, 'subKey').filter((e) => typeof e.key === 'string' && e.key !== '')
  if (keyed.length > 0) {
    return keyed.map((e) => withDisplay(e.key as string, (e._text ?? '').trim()))
  }
  const parsed = processACLList<{ user?: string; name?: string; rights?: string }[] | unknown>(
    allNamed(answer, 'subKey'),
  )
  return Array.isArray(parsed)
    ? parsed.map((e: { user?: string; name?: string; rights?: string }) =>
        withDisplay(e.user ?? e.name ?? '', e.rights ?? ''),
      )
    : []
}

/** The `ACL` element of a list; an empty list is the delete form. */
export function aclBody(entries: readonly { user: string; rights: string }[]): string {
  if (entries.length === 0) return '<ACL mode="delete"/>'
  const keys = entries.map(
    (e) => `<subKey key="${escapeXml(e.user)}">${escapeXml(e.rights)}</subKey>`,
  )
  return `<ACL>${keys.join('')}</ACL>`
}

export async function setACL(path: string, user: string, rights: string): Promise<void> {
  const rest = (await getACL(path)).filter((e) => e.user !== user)
  await fileAttrWrite(serverPath(path), aclBody([...rest, { user, rights }]))
}

export async function removeACL(path: string, user: string): Promise<void> {
  const rest = (await getACL(path)).filter((e) => e.user !== user)
  await fileAttrWrite(serverPath(path), aclBody(rest))
}

const allowIndexPath = (folder: string) => `${serverPath(folder).replace(/\/+$/, '')}/allow_index`

async function writeAllowIndex(folder: string): Promise<void> {
  try {
    await fileWrite(allowIndexPath(folder), '<base64>AA==</base64>', {
      type: 'binary',
      position: 'new',
    })
  } catch (err) {
    console.warn('[files] allow_index write:', err)
  }
}

async function removeAllowIndex(folder: string): Promise<void> {
  // a folder without the marker file is what is wanted
  await removeItem(allowIndexPath(folder)).catch(() => undefined)
}

export interface SharedState {
  isShared: boolean
  key: string
  publicUrl: string | null
}

/** Makes (with a new access password) or removes the public link of a path. */
export async function setShared(
  path: string,
  enable: boolean,
  isFolder: boolean,
): Promise<SharedState> {
  const key = enable ? newAccessPassword() : ''
  const body = enable ? `<accessPwd><key>${key}</key></accessPwd>` : '<accessPwd/>'
  await fileAttrWrite(serverPath(path), body)
  if (isFolder) await (enable ? writeAllowIndex(path) : removeAllowIndex(path))
  return { isShared: enable, key, publicUrl: enable ? getPublicUrl(path, key, isFolder) : null }
}

export interface UploadState {
  isUploadEnabled: boolean
  accessPwd: string
  uploadUrl: string | null
  /** Whether a public link had to be made for the uploads. */
  linkCreated: boolean
}

/** Allows or stops uploads of guests into a folder; a folder without a link gets one first. */
export async function setUploadEnabled(path: string, enable: boolean): Promise<UploadState> {
  let accessPwd = (await getFileAttributes(path, false)).accessPwd
  let linkCreated = false
  if (enable && !accessPwd) {
    accessPwd = (await setShared(path, true, false)).key
    linkCreated = true
  }
  await fileAttrWrite(
    serverPath(path),
    `<customAttr><uploadEnabled>${enable ? '1' : '0'}</uploadEnabled></customAttr>`,
  )
  await (enable ? writeAllowIndex(path) : removeAllowIndex(path))
  return {
    isUploadEnabled: enable,
    accessPwd,
    uploadUrl: enable && accessPwd ? getUploadUrl(path, accessPwd) : null,
    linkCreated,
  }
}

/** The attributes of a path with its links and, for a folder, whether guests may upload. */
export async function getFileAttributes(path: string, isFolder: boolean): Promise<FileAttributes> {
  const answer = await fileAttrRead(serverPath(path))
  const parsed = processFileAttributes<{
    accessPwd?: unknown
    acl?: { user?: string; name?: string; rights?: string }[]
  }>(answer)
  const parsedPwd = typeof parsed.accessPwd === 'string' ? parsed.accessPwd : ''
  const accessPwd = parsedPwd || rawAccessPwd(answer[0])
  // the marker file comes with every folder link, so only the folder's own setting tells
  const isUploadEnabled =
    isFolder && accessPwd !== '' && field(childOf(answer[0], 'customAttr'), 'uploadEnabled') === '1'
  return {
    path,
    accessPwd,
    publicUrl: accessPwd ? getPublicUrl(path, accessPwd, isFolder) : null,
    viewerUrl: accessPwd ? getViewerUrl(path, accessPwd) : null,
    isShared: accessPwd !== '',
    isUploadEnabled,
    uploadUrl: isUploadEnabled ? getUploadUrl(path, accessPwd) : null,
    acl: (parsed.acl ?? []).map((e) => withDisplay(e.user ?? e.name ?? '', e.rights ?? '')),
  }
}
