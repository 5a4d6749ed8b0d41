import { host } from '@/bridge/host'

const URLID_KEY = 'zelvo-resume-urlid'
const USERNAME_KEY = 'zelvo-resume-username'

/**
 * Ends the server session that the previous run left open, so that the fresh sign-in does not
 * count against the user's sessions. The request is not awaited.
 */
export function endLeftoverSession(): void {
  try {
    const urlId = localStorage.getItem(URLID_KEY)
    const username = localStorage.getItem(USERNAME_KEY)
    if (!urlId || !username) return
    localStorage.removeItem(URLID_KEY)
    localStorage.removeItem(USERNAME_KEY)
    console.log(`[Main] Cold-start: killing old session ${urlId.slice(0, 8)}… before fresh login`)
    fetch(`${host().serverBaseUrl()}/Session/${encodeURIComponent(urlId)}/sync`, {
      method: 'POST',
      keepalive: true,
      headers: { 'Content-Type': 'text/xml' },
      body: '<VEXMO><bye id="cold-start-kill"/></VEXMO>',
    }).catch((err: unknown) =>
      console.warn('[Main] Cold-start urlID kill failed (non-fatal):', err),
    )
  } catch (err) {
    console.warn('[Main] Cold-start urlID kill failed (non-fatal):', err)
  }
}
