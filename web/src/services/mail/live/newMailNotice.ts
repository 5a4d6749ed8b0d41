// The browser's new-mail notice for server arrivals, and the title counter while hidden.
import { prefText } from '@/services/prefs/serverPrefs'

let hiddenCount = 0
let baseTitle: string | null = null
let permissionAsked = false

function resetTitle(): void {
  if (baseTitle !== null) document.title = baseTitle
  baseTitle = null
  hiddenCount = 0
}

window.addEventListener('focus', resetTitle)
document.addEventListener('visibilitychange', () => {
  if (!document.hidden) resetTitle()
})

export interface Arrival {
  folder: string
  subject: string
  from: string
}

/** Raises the notice when the preferences allow it for this folder. */
export function raiseNewMailNotice(arrival: Arrival, knownMailboxes: ReadonlySet<string>): void {
  if (prefText('MailNotify') !== 'YES') return
  if (arrival.folder !== 'INBOX' && prefText('NotifyNewMailInAllFolders') !== 'YES') return
  if (prefText('NotifyKnownMailboxes') === 'YES' && !knownMailboxes.has(arrival.folder)) return
  if (document.hidden) {
    baseTitle ??= document.title
    hiddenCount += 1
    document.title = `(${hiddenCount}) ${baseTitle}`
  }
  if (typeof Notification === 'undefined') return
  const show = () => {
    const n = new Notification(arrival.subject || '(no subject)', {
      body: arrival.from ? `${arrival.from} — ${arrival.folder}` : arrival.folder,
      tag: `zelvo-mail-${arrival.folder}`,
    })
    n.onclick = () => window.focus()
  }
  if (Notification.permission === 'granted') show()
  else if (Notification.permission === 'default' && !permissionAsked) {
    permissionAsked = true
    void Notification.requestPermission().then((p) => {
      if (p === 'granted') show()
    })
  }
}
