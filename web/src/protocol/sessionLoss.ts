/**
 * The protocol client reports a lost session here; the session supervisor registers the recovery
 * that answers whether the session came back.
 */
type Recovery = (reason: string) => Promise<boolean>

let recovery: Recovery | null = null

export function setSessionRecovery(fn: Recovery | null): void {
  recovery = fn
}

export async function recoverSession(reason: string): Promise<boolean> {
  if (!recovery) return false
  return recovery(reason)
}
