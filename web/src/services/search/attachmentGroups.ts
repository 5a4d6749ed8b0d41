// Attachment kinds the search panel offers, each a group of file name extensions.
export interface AttachmentGroup {
  id: string
  label: string
  extensions: string[]
}

export const ATTACHMENT_GROUPS: readonly AttachmentGroup[] = [
  { id: 'pdf', label: 'PDF', extensions: ['pdf'] },
  { id: 'docx', label: 'Word', extensions: ['doc', 'docx', 'odt', 'rtf'] },
  { id: 'xlsx', label: 'Excel', extensions: ['xls', 'xlsx', 'ods', 'csv'] },
  { id: 'pptx', label: 'PowerPoint', extensions: ['ppt', 'pptx', 'odp'] },
  { id: 'jpg', label: 'Images', extensions: ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'webp', 'svg'] },
  { id: 'zip', label: 'Archives', extensions: ['zip', 'rar', '7z', 'tar', 'gz'] },
  { id: 'mp4', label: 'Video', extensions: ['mp4', 'avi', 'mkv', 'mov'] },
  { id: 'mp3', label: 'Audio', extensions: ['mp3', 'wav'] },
  { id: 'txt', label: 'Text', extensions: ['txt', 'log'] },
]

/** The extensions of the chosen groups, each once. */
export function extensionsOf(groupIds: readonly string[]): string[] {
  const chosen = ATTACHMENT_GROUPS.filter((g) => groupIds.includes(g.id))
  return [...new Set(chosen.flatMap((g) => g.extensions))]
}
