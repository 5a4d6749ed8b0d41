// Loaded into the page by the reader tests: signs in (keeping the server address, which the index
// download needs), mounts the mail view and reads the view's state.
import { signIn as signInOnly } from '../mail/pageDriver'
import { useMailStore } from '@/stores/mail'
import { searchState } from '@/services/search/searchState'

export { mountView, setDark, fillRows } from './viewDriver'

export function signIn(base: string, user: string, password: string, cache: boolean, dir: string) {
  localStorage.setItem('vexmo_server', base)
  return signInOnly(base, user, password, cache, dir)
}

export function searchSnapshot() {
  return {
    active: searchState.active,
    results: searchState.results.map((r) => ({ mailbox: r.mailbox, subject: r.subject })),
  }
}

export function selected() {
  const m = useMailStore().selectedEmail
  return m ? { uid: m.uid, subject: m.subject, folder: m.folder } : null
}
