// The groupware server's address for the URLs the page builds: the client's own, which it has
// before the session's first step runs, else the address the host remembers.
import { host } from '@/bridge/host'
import { currentVEXMOClient } from './client'

export function serverBaseUrl(): string {
  return currentVEXMOClient()?.getBaseUrl() || host().serverBaseUrl()
}
