// Staged attachment bytes, in the host's store (see `Host.stagedBlobs`).
import { host } from '@/bridge/host'

export async function stageBlob(key: string, base64: string): Promise<void> {
  await host().stagedBlobs.stage(key, base64)
}

export function readStaged(key: string): Promise<string> {
  return host().stagedBlobs.read(key)
}

export async function deleteStaged(key: string): Promise<void> {
  try {
    await host().stagedBlobs.remove(key)
  } catch {
    // a blob that stays is cleared with the rest at sign-out or exit
  }
}

export async function clearStaged(): Promise<void> {
  try {
    await host().stagedBlobs.clear()
  } catch {
    // nothing more to do
  }
}
