// The UIDs carried by a dragged row: the drag data of the "application/json" slot.

/** `uids` when the drag carries several rows, else `uid`; nothing for unreadable data. */
export function draggedUids(json: string): string[] {
  if (!json) return []
  let data: unknown
  try {
    data = JSON.parse(json)
  } catch {
    console.warn('[DragDrop] Failed to parse drag data')
    return []
  }
  if (data === null || typeof data !== 'object') return []
  const d = data as { uid?: unknown; uids?: unknown }
  if (Array.isArray(d.uids) && d.uids.length > 0) return d.uids.map(String)
  return d.uid !== undefined && d.uid !== null ? [String(d.uid)] : []
}
