// The mail code's link to the local search index (built by the search module, which registers
// its functions here when it loads). Until then the calls do nothing.
export interface LocalIndexOps {
  removeFromLocalIndexBatch: (folder: string, uids: string[]) => void | Promise<void>
  updateFlagsInLocalIndex: (folder: string, uid: string, flags: string[]) => void | Promise<void>
}

let ops: LocalIndexOps | null = null

export function registerLocalIndex(link: LocalIndexOps): void {
  ops = link
}

export async function removeFromLocalIndexBatch(folder: string, uids: string[]): Promise<void> {
  try {
    await ops?.removeFromLocalIndexBatch(folder, uids)
  } catch (err) {
    console.warn('[Mail] local index removal failed:', err)
  }
}

export async function updateFlagsInLocalIndex(folder: string, uid: string, flags: string[]) {
  try {
    await ops?.updateFlagsInLocalIndex(folder, uid, flags)
  } catch (err) {
    console.warn('[Mail] local index flag update failed:', err)
  }
}
