// The records of the file storage as the page keeps them.

/** One entry of a folder listing, with its sharing and lock marks. */
export interface FileItem {
  name: string
  path: string
  type: 'directory' | 'file'
  size: number
  modified: string
  isDirectory: boolean
  isShared: boolean
  hasACL: boolean
  hasPublicLink: boolean
  /** 1: public link; 2: access rights for other users. */
  additionalState: number
  isLocked: boolean
  lockedBy: string
  lockToken: string
  lockTimeTill: string
  mimeType?: string | null
  contentKeywords?: string
  accessKey?: string
}

/** The sharing state from its two marks. */
export const additionalStateOf = (publicLink: boolean, acl: boolean): number =>
  (publicLink ? 1 : 0) + (acl ? 2 : 0)

export interface AclEntry {
  user: string
  rights: string
  displayRights: string
}

export interface FileAttributes {
  path: string
  accessPwd: string
  publicUrl: string | null
  viewerUrl: string | null
  isShared: boolean
  isUploadEnabled: boolean
  uploadUrl: string | null
  acl: AclEntry[]
}

export interface StorageInfo {
  totalSize: number
  sizeLimit: number
  fileCount: number
  filesLimit: number
}

export interface FolderNode {
  path: string
  name: string
  displayName: string
  type: 'files' | 'folder' | 'sharedRoot' | 'sharedOwner' | 'sharedFolder'
  expanded: boolean
  hasChildren: boolean
  children: FolderNode[]
  owner?: string
  isVirtual?: boolean
}
