// The contacts view in Chromium against the groupware test server: the address-book tree, cards of
// text and element vCards, writing contacts back without losing what the page does not know, the
// favourite, groups, the CSV import, live reports, the folder delete and a CardDAV book.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, until, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/contacts/contactsDriver.ts', sqlJs: true })
const { control } = session

interface Appended {
  mailbox: string
  uid: number
  replacesUID: string | null
  checkOld: string | null
  body: string
}
interface Listed {
  uid: string
  name: string
  favorite: boolean
  isGroup: boolean
}

const appended = () => control.get<Appended[]>('contacts/appended', { user: 'alice' })
const messagesOf = async (mailbox: string) =>
  (
    await control.get<{ messages: { uid: number; subject: string }[] }>('mail/state', {
      user: 'alice',
      mailbox,
    })
  ).messages
const lastSeq = async () => (await control.log()).at(-1)?.seq ?? 0
const opsSince = async (since: number) =>
  (await control.log()).filter((e) => e.seq > since).flatMap((e) => e.ops)

async function contactsOpen(folder?: string, mount = 'mountContacts'): Promise<MailPage> {
  const p = await session.signedIn({ viewport: { width: 1280, height: 800 } })
  await p.call(mount)
  await p.page.waitForSelector('.contacts-folder[data-path="Contacts"]')
  if (folder) await openFolder(p, folder)
  return p
}

const row = (path: string) => `.contacts-folder[data-path="${path}"]`

/** Shows the folders below PATH (and PATH itself, below a collapsed parent). */
async function expand(p: MailPage, path: string): Promise<void> {
  const parent = path.startsWith('$shared:')
    ? '$shared$'
    : path.includes('/')
      ? path.slice(0, path.lastIndexOf('/'))
      : null
  if (parent && !(await p.page.$(row(path)))) await expand(p, parent)
  if (path.startsWith('$shared')) await p.page.click(row(path))
  else await p.page.click(`${row(path)} .contacts-folder-toggle`)
}

async function openFolder(p: MailPage, path: string): Promise<void> {
  const parent = path.startsWith('~')
    ? `$shared:${path.slice(1, path.indexOf('/'))}$`
    : path.slice(0, Math.max(0, path.lastIndexOf('/')))
  if (parent && !(await p.page.$(row(path)))) await expand(p, parent)
  await p.page.click(`.contacts-folder[data-path="${path}"]`)
  await p.page.waitForSelector(`.contacts-folder[data-path="${path}"][aria-current="page"]`)
  await until(async () => !(await p.call<boolean>('isLoading')), `${path} loaded`)
}

const shown = (p: MailPage) => p.call<string[]>('shownCards')
const listed = (p: MailPage) => p.call<Listed[]>('listed')

async function showsExactly(p: MailPage, names: string[]): Promise<void> {
  const want = [...names].sort()
  await until(
    async () => {
      const now = [...(await shown(p))].sort()
      return JSON.stringify(now) === JSON.stringify(want) || undefined
    },
    `cards ${want.join(', ')}`,
  )
}

async function clickCard(p: MailPage, name: string, part?: string): Promise<void> {
  const at = await until(
    () => p.call<{ x: number; y: number } | null>('pointOf', name, part),
    `the card ${name}`,
  )
  await p.page.mouse.click(at.x, at.y)
}

async function answerConfirm(page: Page, ok: boolean): Promise<string> {
  const dialog = page.locator('[role="alertdialog"]')
  await dialog.waitFor()
  const text = (await dialog.locator('#confirm-message').textContent()) ?? ''
  await dialog.locator(ok ? '.btn-danger' : '.btn:not(.btn-danger)').click()
  await dialog.waitFor({ state: 'detached' })
  return text
}

describe('the address-book tree', () => {
  it('lists own folders, extra roots, the directory, the shared owner and Recent last', async () => {
    const p = await contactsOpen()
    const paths = () =>
      p.page.$$eval('.contacts-folder', (rows) => rows.map((r) => r.getAttribute('data-path')))
    expect(await paths()).toEqual([
      'Contacts',
      'Clients',
      '$directory:$domain$$',
      '$shared$',
      '$recent$',
    ])
    for (const path of ['Contacts', 'Clients', '$shared:bob$']) await expand(p, path)
    expect(await paths()).toEqual([
      'Contacts',
      'Contacts/Family',
      'Clients',
      'Clients/Archive',
      '$directory:$domain$$',
      '$shared$',
      '$shared:bob$',
      '~bob/Team Contacts',
      '$recent$',
    ])
  })

  it('shows the cards of text vCards, element vCards, a group and a shared folder', async () => {
    const p = await contactsOpen('Contacts/Family')
    await showsExactly(p, ['Maria Muster', 'Paul Muster'])
    await openFolder(p, 'Clients')
    await showsExactly(p, ['Hanna Berger', 'Jonas Keller', 'Key accounts'])
    const clients = await listed(p)
    expect(clients.find((c) => c.name === 'Hanna Berger')?.favorite).toBe(true)
    expect(clients.find((c) => c.name === 'Key accounts')?.isGroup).toBe(true)
    await expand(p, '$shared:bob$')
    await openFolder(p, '~bob/Team Contacts')
    await showsExactly(p, ['Uma Ulrich', 'Viktor Vogel'])
  })

  it('filters the cards as the user types', async () => {
    const p = await contactsOpen('Contacts/Family')
    await showsExactly(p, ['Maria Muster', 'Paul Muster'])
    await p.page.fill('[data-test="contacts-search"]', 'MARIA')
    await showsExactly(p, ['Maria Muster'])
    await p.page.fill('[data-test="contacts-search"]', 'paul.muster@')
    await showsExactly(p, ['Paul Muster'])
    await p.page.fill('[data-test="contacts-search"]', '')
    await showsExactly(p, ['Maria Muster', 'Paul Muster'])
  })
})

describe('writing contacts', () => {
  it('edits an element vCard keeping UID, photo, certificate and unknown children', async () => {
    const p = await contactsOpen('Clients')
    await clickCard(p, 'Hanna Berger')
    await p.page.waitForSelector('[data-test="contact-details"] >> text=https://berger.example')
    await p.page.click('[data-test="contact-details"] [data-test="edit"]')
    await p.page.fill('[data-test="organization"]', 'Berger & Partner')
    await p.page.click('[data-test="contact-editor"] [data-test="save"]')
    await p.page.waitForSelector('[data-test="contact-editor"]', { state: 'detached' })

    const [write] = await appended()
    expect(write).toMatchObject({ mailbox: 'Clients', checkOld: 'yes' })
    expect(write?.replacesUID).not.toBeNull()
    const body = write?.body ?? ''
    for (const kept of [
      '<UID><VALUE>seed-hanna-berger</VALUE></UID>',
      '<PHOTO',
      '<KEY',
      '<IMPP>',
      '<X-ZELVO-TAG><VALUE>priority</VALUE></X-ZELVO-TAG>',
      '<X-ASSISTANT CN="Tom">',
      'https://berger.example',
    ])
      expect(body).toContain(kept)
    expect(body).toContain('<ORGNAME>Berger &amp; Partner</ORGNAME>')
    expect(body.match(/<FN>/g)).toHaveLength(1)
    // the replacement keeps the favourite, and the list shows it once
    const names = (await messagesOf('Clients')).map((m) => m.subject)
    expect(names.filter((n) => n === 'Hanna Berger')).toHaveLength(1)
    await until(
      async () => (await listed(p)).find((c) => c.name === 'Hanna Berger')?.favorite,
      'the favourite kept',
    )
  })

  it('creates a contact, then deletes it after asking', async () => {
    const p = await contactsOpen('Contacts')
    await p.page.click('[data-test="add-contact"]')
    await p.page.fill('[data-test="first-name"]', 'Nina')
    await p.page.fill('[data-test="last-name"]', 'Neumann')
    await p.page.fill('[data-test="email"]', 'nina@new.test')
    await p.page.fill('[data-test="birthday"]', '1990-02-01')
    await p.page.click('[data-test="contact-editor"] [data-test="save"]')
    await showsExactly(p, ['Nina Neumann'])
    const [write] = await appended()
    expect(write).toMatchObject({ mailbox: 'Contacts', replacesUID: null })
    expect(write?.body).toMatch(/^<vCard>/)
    expect(write?.body).toMatch(/<UID><VALUE>\d+\.\d{1,6}<\/VALUE><\/UID>/)
    expect(write?.body).toContain('<BDAY>19900201</BDAY>')
    expect((await messagesOf('Contacts')).map((m) => m.subject)).toEqual(['Nina Neumann'])

    await clickCard(p, 'Nina Neumann')
    await p.page.click('[data-test="contact-details"] [data-test="delete"]')
    expect(await answerConfirm(p.page, true)).toBe('Delete "Nina Neumann"?')
    await showsExactly(p, [])
    expect(await messagesOf('Contacts')).toEqual([])
  })

  it('puts back a favourite the server refuses', async () => {
    const p = await contactsOpen('Clients')
    await showsExactly(p, ['Hanna Berger', 'Jonas Keller', 'Key accounts'])
    await control.post('mail/unknown', { ops: ['messageMark'] })
    const since = await lastSeq()
    await clickCard(p, 'Jonas Keller', '[data-test="favorite"]')
    await until(async () => (await opsSince(since)).includes('messageMark'), 'the mark request')
    await until(async () => {
      const jonas = (await listed(p)).find((c) => c.name === 'Jonas Keller')
      return jonas && !jonas.favorite
    }, 'the favourite put back')
    await control.post('mail/unknown', { ops: ['messageMark'], on: false })
    await clickCard(p, 'Jonas Keller', '[data-test="favorite"]')
    await until(
      async () => (await listed(p)).find((c) => c.name === 'Jonas Keller')?.favorite,
      'the favourite set',
    )
  })

  it('writes a two-member group as vCardGroup, which the composer offers and expands', async () => {
    const p = await contactsOpen('Contacts', 'mountContactsAndComposers')
    // a composer used before: the recipients it knows were read before the group existed
    const since = await lastSeq()
    await p.call('openComposer')
    const to = p.page.locator('.composer .recipient-field').first().locator('input')
    await to.pressSequentially('Boa')
    await until(
      async () => (await opsSince(since)).includes('folderBrowse') || undefined,
      'the recipients read',
    )
    expect(await p.page.$('.email-autocomplete-row')).toBeNull()
    await p.page.click('.composer-head button[title="Close"]')
    await p.page.waitForSelector('.composer', { state: 'detached' })

    await p.page.click('[data-test="add-group"]')
    await p.page.fill('[data-test="group-name"]', 'Board')
    await p.page.fill('[data-test="member-name"]', 'Ann Lee')
    await p.page.fill('[data-test="member-email"]', 'ann@board.test')
    await p.page.click('[data-test="add-member"]')
    await p.page.locator('[data-test="member-email"]').nth(1).fill('ben@board.test')
    await p.page.click('[data-test="contact-editor"] [data-test="save"]')
    await showsExactly(p, ['Board'])
    const [write] = await appended()
    expect(write?.body).toMatch(/^<vCardGroup>/)
    expect(write?.body).toContain('<MEMBER CN="Ann Lee"><VALUE>ann@board.test</VALUE></MEMBER>')
    expect(write?.body).toContain('<MEMBER><VALUE>ben@board.test</VALUE></MEMBER>')
    expect(await messagesOf('Contacts')).toHaveLength(1)

    await p.call('openComposer')
    await to.pressSequentially('Boa')
    const group = p.page.locator('.email-autocomplete-row[data-source="group"]')
    await group.waitFor()
    expect(await group.textContent()).toContain('Board')
    await group.dispatchEvent('mousedown')
    const chips = () =>
      p.page
        .locator('.composer .recipient-field')
        .first()
        .locator('.recipient-chip')
        .evaluateAll((list) => list.map((c) => c.getAttribute('title')))
    await until(async () => (await chips()).length === 2 || undefined, 'both members added')
    expect(await chips()).toEqual(['Ann Lee <ann@board.test>', 'ben@board.test'])
  })
})

const CSV = [
  'First Name,Last Name,E-mail Address,Mobile Phone,Birthday,Notes',
  ',,,0170 1234567,,',
  ',,,,,"only a note"',
  '😀 Ann,Lee,ann@csv.test,,,',
  'Importiert am 1.1.2020,,old@csv.test,,,',
  'Bea,Birth,bea@csv.test,,1.2.1990,"two\nlines"',
].join('\r\n')

describe('the CSV import', () => {
  it('imports the rows that hold a contact and skips the others', async () => {
    const p = await contactsOpen('Contacts')
    await p.page.click('[data-test="import"]')
    await p.page.setInputFiles('[data-test="csv-file"]', {
      name: 'contacts.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(`\ufeff${CSV}`),
    })
    await p.page.waitForSelector('[data-test="to-import"]:has-text(": 3")')
    expect(await p.page.textContent('[data-test="skipped-invalid"]')).toContain('2')
    await p.page.click('[data-test="run-import"]')
    await p.page.waitForSelector('[data-test="result"]')
    expect(await p.page.textContent('[data-test="imported"]')).toContain('3')
    expect(await p.page.textContent('[data-test="errors"]')).toContain('0')

    const bodies = (await appended()).map((a) => a.body)
    expect(bodies).toHaveLength(3)
    const phoneOnly = bodies.find((b) => !b.includes('@csv.test'))
    expect(phoneOnly).toMatch(/<TEL>.*1234567.*<\/TEL>/)
    expect(phoneOnly).not.toContain('<EMAIL>')
    expect(bodies.find((b) => b.includes('ann@csv.test'))).toContain('<GIVEN>Ann</GIVEN>')
    expect(bodies.find((b) => b.includes('bea@csv.test'))).toContain('<BDAY>19900201</BDAY>')
    await until(async () => (await listed(p)).length === 3 || undefined, 'the list reloaded')
  })
})

describe('live changes and the local index', () => {
  it('adds, updates and removes cards from reports on the open folder', async () => {
    const p = await contactsOpen('Contacts/Family')
    await showsExactly(p, ['Maria Muster', 'Paul Muster'])
    const handle = await p.call<string>('openHandle')
    const report = (mode: string, uid: string, inner = '') =>
      control.post('inject', {
        user: 'alice',
        to: 'poll',
        element: `<folderReport folder="${handle}" mode="${mode}" UID="${uid}">${inner}</folderReport>`,
      })
    await report('added', '900', '<Subject>Zoe Zimmer</Subject><E-To>zoe@family.test</E-To>')
    await showsExactly(p, ['Maria Muster', 'Paul Muster', 'Zoe Zimmer'])
    await report('updated', '900', '<Subject>Zoe Winter</Subject><E-To>zoe@family.test</E-To>')
    await showsExactly(p, ['Maria Muster', 'Paul Muster', 'Zoe Winter'])
    await report('removed', '900')
    await showsExactly(p, ['Maria Muster', 'Paul Muster'])
  })

  it('without contacts.db builds the index from every own contact; search finds them', async () => {
    await control.post('contacts/index', { withhold: true })
    const p = await contactsOpen()
    const hit = await until(async () => {
      const now = await p.call<{ rows: number; found: string[] } | null>('indexSearch', 'muster')
      return now && now.found.length > 0 ? now : undefined
    }, 'the local build')
    let own = 0
    for (const mailbox of ['Contacts', 'Contacts/Family', 'Clients', 'Clients/Archive'])
      own += (await messagesOf(mailbox)).length
    expect(own).toBeGreaterThan(4)
    expect(hit.rows).toBe(own)
    expect([...hit.found].sort()).toEqual(['Maria Muster', 'Paul Muster'])
    // the mail side finds a contact through the index
    expect(await p.call('contactOf', 'Paul.Muster@family.test')).toMatchObject({
      mailbox: 'Contacts/Family',
      displayName: 'Paul Muster',
      source: 'sqlite',
    })
  })
})

describe('deleting a folder', () => {
  it('asks first: cancel sends nothing, confirming removes it with its sub-folders', async () => {
    const p = await contactsOpen('Clients')
    await p.page.click('.contacts-folder[data-path="Clients"]', { button: 'right' })
    const since = await lastSeq()
    await p.page.click('[data-test="folder-delete"]')
    const question = await answerConfirm(p.page, false)
    expect(question).toContain('Clients')
    expect(question).toContain('\n')
    expect(await opsSince(since)).not.toContain('mailboxRemove')

    await p.page.click('.contacts-folder[data-path="Clients"]', { button: 'right' })
    await p.page.click('[data-test="folder-delete"]')
    await answerConfirm(p.page, true)
    await p.page.waitForSelector('.contacts-folder[data-path="Clients"]', { state: 'detached' })
    const removal = (await control.log()).find(
      (e) => e.seq > since && e.ops.includes('mailboxRemove'),
    )
    expect(removal?.body).toMatch(/mailbox="Clients"/)
    expect(removal?.body).toMatch(/children="yes"/)
    expect(await p.page.$('.contacts-folder[data-path="Clients/Archive"]')).toBeNull()
  })
})

const BOOK = 'https://dav.example/addressbooks/alice/Freunde-und-Bücher/'
const ACCOUNT = {
  id: 'dav-1',
  name: 'Private',
  account_type: 'standard',
  email: 'alice@dav.example',
  imap_host: 'imap.dav.example',
  carddav_url: 'https://dav.example/',
}
const davContact = (uid: string, name: string) => ({
  uid,
  addressbook_id: BOOK,
  full_name: name,
  first_name: '',
  last_name: '',
  middle_name: '',
  name_prefix: '',
  name_suffix: '',
  nickname: '',
  emails: [{ label: 'home', value: `${uid}@dav.example` }],
  phones: [],
  urls: [],
  impps: [],
  organization: '',
  department: '',
  title: '',
  addresses: [],
  birthday: null,
  anniversary: null,
  notes: '',
  categories: [],
  x509_base64: '',
  photo: '',
  vcard_raw: '',
  etag: '"1"',
})

describe('a CardDAV address book', () => {
  it('is listed in the tree, and a delete answered "not found" removes the card quietly', async () => {
    const p = await session.signedIn({
      viewport: { width: 1280, height: 800 },
      answers: {
        carddav_get_addressbooks: { value: [{ id: BOOK, name: 'Friends', writable: true }] },
        carddav_get_contacts: {
          value: [davContact('ida', 'Ida Igel'), davContact('kai', 'Kai Kranich')],
        },
        carddav_delete_contact: { error: 'contact not found' },
      },
    })
    await p.call('mountContacts')
    await p.page.waitForSelector(row('Contacts'))
    const { path } = await p.call<{ path: string }>('showBook', ACCOUNT, BOOK)
    expect(path).toMatch(/^__carddav__\/dav-1\/[A-Za-z0-9_-]+$/)
    expect(await p.page.textContent(row(path))).toContain('Friends (Private)')
    await showsExactly(p, ['Ida Igel', 'Kai Kranich'])

    const since = await lastSeq()
    await clickCard(p, 'Kai Kranich')
    await p.page.click('[data-test="contact-details"] [data-test="delete"]')
    await answerConfirm(p.page, true)
    await showsExactly(p, ['Ida Igel'])
    const call = await p.standIn.waitForCall('carddav_delete_contact')
    expect(call?.args).toEqual({ accountId: 'dav-1', addressbookId: BOOK, uid: 'kai' })
    expect(await p.page.$('.contacts-error')).toBeNull()
    // nothing of the book went to the groupware server
    expect(
      JSON.stringify(await control.log().then((l) => l.filter((e) => e.seq > since))),
    ).not.toContain('__carddav__')
  })
})
