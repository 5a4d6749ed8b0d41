// The addresses of files: downloads and previews of the session, and the public links.
import { buildPublicUrl, buildUploadUrl, buildViewerUrl } from '@/engine/facade'
import { lockOwner, sessionId, userName } from './wire'
import { serverBaseUrl } from '@/protocol/serverBase'

const encodeSegments = (path: string): string =>
  path
    .split('/')
    .map((s) => encodeURIComponent(s))
    .join('/')

const withLeadingSlash = (path: string): string => (path.startsWith('/') ? path : `/${path}`)

/** The session's download address of a file; null without a session. */
export function getDownloadUrl(path: string): string | null {
  const session = sessionId()
  if (!session) return null
  return getFileDownloadUrl(path, session, serverBaseUrl())
}

export function getFileDownloadUrl(path: string, session: string, base: string): string {
  return `${base}/Session/${session}/DOWNLOAD${encodeSegments(withLeadingSlash(path))}`
}

export function getFileUploadUrl(session: string, base: string): string {
  return `${base}/Session/${session}/UPLOAD/`
}

/** The session's preview address of a file; null without a session. */
export function getPreviewUrl(path: string): string | null {
  const session = sessionId()
  if (!session) return null
  const inner = encodeSegments(path.replace(/^\/+/, ''))
  return `${serverBaseUrl()}/Session/${session}/PRIVATE/${inner}`
}

function publicBase(): string {
  try {
    return new URL(serverBaseUrl()).origin
  } catch {
    return window.location.origin
  }
}

/** The owner and the owner's path of a storage path ("~owner/…", else the signed-in user's). */
export function ownerAndPath(path: string): { owner: string; filePath: string } {
  if (path.startsWith('~')) {
    const cut = path.indexOf('/')
    return cut < 0
      ? { owner: path.slice(1), filePath: '' }
      : { owner: path.slice(1, cut), filePath: path.slice(cut + 1) }
  }
  return { owner: lockOwner(), filePath: path.replace(/^\/+/, '') }
}

/** The folder page of a protected folder under "private/"; every segment is URL-encoded. */
function protectedFolderUrl(base: string, owner: string, filePath: string, key: string): string {
  const segments = filePath.split('/').filter(Boolean).slice(1)
  const last = segments.pop() ?? ''
  const folders = segments.map((s) => `${encodeURIComponent(s)}/`).join('')
  return (
    `${base}/filebrowser.wzqk?subDir=~${owner}/protected/${folders}pwd/${encodeURIComponent(key)}` +
    `/${encodeURIComponent(last)}`
  )
}

type Builder = (base: string, user: string, path: string, password: string) => string

function linkOf(build: Builder, path: string, key: string, isFolder = false): string | null {
  if (!key || !userName()) return null
  const { owner, filePath } = ownerAndPath(path)
  const base = publicBase()
  const privateFolder = filePath === 'private' || filePath.startsWith('private/')
  if (isFolder && privateFolder) {
    return protectedFolderUrl(base, owner, filePath, key)
  }
  return build(base, owner, filePath, key)
}

export const getPublicUrl = (path: string, key: string, isFolder = false): string | null =>
  linkOf(buildPublicUrl, path, key, isFolder)
export const getViewerUrl = (path: string, key: string): string | null =>
  linkOf(buildViewerUrl, path, key)
export const getUploadUrl = (path: string, key: string): string | null =>
  linkOf(buildUploadUrl, path, key)
