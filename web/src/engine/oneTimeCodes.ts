// One-time codes (RFC 6238), with a secret from the secure random source.
import { engine } from './loader'

export const wasmGenerateTotpSecret = (): string => engine().generateTotpSecret()
export const wasmVerifyTotpCode = (secret: string, code: string, window: number): boolean =>
  engine().verifyTotpCode(secret, code, window)
