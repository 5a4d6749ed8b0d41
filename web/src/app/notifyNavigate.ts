import type { Router } from 'vue-router'
import { notifyTargets } from '@/services/notify/notifyTargets'

const IMAP_PREFIX = '__imap__/'

function decode(text: string): string {
  try {
    return decodeURIComponent(text)
  } catch {
    return text
  }
}

/** Splits a notice's route into its path and query ("?" once, "&" between pairs, "=" once). */
export function parseNoticeRoute(route: string): { path: string; query: Record<string, string> } {
  const q = route.indexOf('?')
  const path = q < 0 ? route : route.slice(0, q)
  const query: Record<string, string> = {}
  if (q >= 0) {
    for (const piece of route.slice(q + 1).split('&')) {
      if (!piece) continue
      const eq = piece.indexOf('=')
      const key = decode(eq < 0 ? piece : piece.slice(0, eq))
      query[key] = eq < 0 ? '' : decode(piece.slice(eq + 1))
    }
  }
  return { path, query }
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

async function ignoringErrors(step: () => unknown): Promise<void> {
  try {
    await step()
  } catch {
    // The notice still navigates; the view shows what it could select.
  }
}

async function switchImapFolder(folder: string, uid: string | undefined): Promise<void> {
  const { mail, imap } = notifyTargets()
  if (!imap) return
  const [, accountId = '', ...rest] = folder.split('/')
  const mailbox = rest.join('/') || 'INBOX'
  try {
    const sameAccount = imap.activeAccountId() === accountId
    const sameMailbox = sameAccount && imap.activeMailbox() === mailbox
    if (!sameAccount) await imap.selectAccount(accountId)
    if (!sameMailbox) await imap.selectMailbox(mailbox)
    if (sameAccount && sameMailbox) await imap.refreshMailbox()
    if (uid !== undefined && mail) {
      mail.setCurrentFolder(folder)
      mail.clearSelection()
      await nextTurn()
      await mail.selectMessage(folder, uid)
    }
  } catch (err) {
    console.warn('[notify] imap switch failed:', err)
  }
}

async function openServerFolder(folder: string): Promise<void> {
  const { mail, imap } = notifyTargets()
  if (imap?.isImapMode()) {
    try {
      await imap.exitImapMode()
    } catch (err) {
      console.warn('[notify] exitImapMode failed:', err)
    }
  }
  if (mail) await ignoringErrors(() => mail.selectFolder(folder))
}

/**
 * A click on a notice: select the folder and message it names (server or IMAP), then show the
 * route. A payload that is not a non-empty text is ignored.
 */
export async function handleNotifyNavigate(router: Router, payload: unknown): Promise<void> {
  if (typeof payload !== 'string' || payload === '') return
  const { path, query } = parseNoticeRoute(payload)
  const { folder, uid } = query
  const { mail } = notifyTargets()
  if (folder !== undefined && uid !== undefined && mail) {
    await ignoringErrors(() => mail.selectMessage(folder, uid))
  }
  if (folder !== undefined && folder.startsWith(IMAP_PREFIX)) await switchImapFolder(folder, uid)
  else if (folder !== undefined) await openServerFolder(folder)
  // a navigation a guard refused leaves the page where it is
  await router.push({ path, query }).catch(() => undefined)
}
