// Messages on their way to another folder: the UID a moved message will arrive under in its
// target, mapped to its old UID and folder and, when known, its body.
import type { MailContent } from '../types'
import type { PendingSwap } from './liveBatch'

export class UidSwaps {
  private readonly byTarget = new Map<string, Map<string, PendingSwap>>()

  register(
    target: string,
    oldUid: string,
    newUid: string,
    info: { fromFolder: string; body?: MailContent },
  ): void {
    const map = this.byTarget.get(target) ?? new Map<string, PendingSwap>()
    map.set(newUid, {
      oldUid,
      fromFolder: info.fromFolder,
      ...(info.body ? { body: info.body } : {}),
    })
    this.byTarget.set(target, map)
  }

  /** The pending swaps of a target folder (new UID → swap); the batch that uses one removes it. */
  of(target: string): Map<string, PendingSwap> {
    let map = this.byTarget.get(target)
    if (!map) {
      map = new Map<string, PendingSwap>()
      this.byTarget.set(target, map)
    }
    return map
  }

  clear(): void {
    this.byTarget.clear()
  }
}
