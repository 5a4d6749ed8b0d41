// The presence of the contacts the view shows: the addresses whose presence is not known yet are
// asked from the server, once per distinct set of addresses, one request at a time.
import { logFailure } from '@/bridge/failure'
import { bareAddress } from '@/services/chat/presence'
import type { PresenceEntry } from '@/services/chat/types'
import type { Contact } from './types'

/** The presence stored for an address the server has no account for. */
export const NOT_ON_SERVER = 'not-on-server'

export interface PresenceTarget {
  /** True when the presence of the (bare) address is known. */
  isKnown(address: string): boolean
  /** The server's presence of the addresses; an address it lacks has no entry. */
  fetch(addresses: string[]): Promise<Map<string, PresenceEntry>>
  store(address: string, entry: PresenceEntry): void
}

/** The address a contact's presence belongs to: its first e-mail, bare; none for a group. */
export function presenceAddress(contact: Contact): string {
  if (contact.isGroup) return ''
  const address = bareAddress(contact.email ?? contact.emails?.[0] ?? '')
  return address.includes('@') ? address : ''
}

export class ShownContactsPresence {
  private lastAsked = ''
  private running: Promise<void> | null = null
  private waiting: readonly Contact[] | null = null
  // each contact's address, read once: a search of many contacts collects them again and again
  private readonly addresses = new WeakMap<Contact, string>()

  constructor(private readonly target: PresenceTarget) {}

  /** The shown list changed: asks for the addresses of unknown presence unless this very set was
   * the last one asked for. While a request runs, the newest list waits for its end. */
  update(contacts: readonly Contact[]): Promise<void> {
    if (this.running) {
      this.waiting = contacts
      return this.running
    }
    const addresses = this.unknownAddresses(contacts)
    const signature = addresses.join('|')
    if (addresses.length === 0 || signature === this.lastAsked) return Promise.resolve()
    this.lastAsked = signature
    this.running = this.ask(addresses).finally(() => {
      this.running = null
      const next = this.waiting
      this.waiting = null
      if (next) return this.update(next)
    })
    return this.running
  }

  /** Forgets the last set asked for, so that the next list is asked again. */
  forget(): void {
    this.lastAsked = ''
  }

  private unknownAddresses(contacts: readonly Contact[]): string[] {
    const found = new Set<string>()
    for (const contact of contacts) {
      let address = this.addresses.get(contact)
      if (address === undefined) {
        address = presenceAddress(contact)
        this.addresses.set(contact, address)
      }
      if (address && !this.target.isKnown(address)) found.add(address)
    }
    return [...found].sort()
  }

  private async ask(addresses: string[]): Promise<void> {
    let answered: Map<string, PresenceEntry>
    try {
      answered = await this.target.fetch(addresses)
    } catch (err) {
      // a refused request says nothing of the accounts: the same set may be asked again
      this.lastAsked = ''
      logFailure('[Contacts] presence fetch failed:')(err)
      return
    }
    const byAddress = new Map(
      [...answered].map(([address, entry]) => [bareAddress(address), entry]),
    )
    for (const address of addresses) {
      this.target.store(
        address,
        byAddress.get(address) ?? { presence: NOT_ON_SERVER, statusText: '' },
      )
    }
  }
}
