// The tests' address books. alice's own "Contacts" stays empty (the recipient tests fill it
// themselves and count what they get); her subfolder "Contacts/Family" holds text vCards; the
// extra root "Clients" holds element cards with a photo, a certificate and children the page does
// not know, a group and a subfolder "Clients/Archive". bob shares "Team Contacts", to which alice
// is subscribed.
import { mailSeeders, newMailbox } from '../mail/store.mjs'
import { cardText, cardXml, groupXml } from './cards.mjs'
import { CONTACT_CLASS, appendCard } from './items.mjs'

// A 1x1 PNG.
const PHOTO =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'

/** Hanna Berger's self-signed certificate (DER, base64), a public certificate only. */
export const HANNA_CERT =
  'MIIB2TCCAX+gAwIBAgIUc5U/aqzb1qxkDk4tyYPPWOdIBygwCgYIKoZIzj0EAwIwQTEVMBMGA1UEAwwMSGFubmEgQmVyZ2VyMSgwJgYJKoZIhvcNAQkBFhloYW5uYS5iZXJnZXJAY2xpZW50cy50ZXN0MCAXDTI2MTIxODAyNTEzNFoYDzIxMjYxMTI0MDI1MTM0WjBBMRUwEwYDVQQDDAxIYW5uYSBCZXJnZXIxKDAmBgkqhkiG9w0BCQEWGWhhbm5hLmJlcmdlckBjbGllbnRzLnRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQas46VsQVHBh0W+amZ2sfHPtqEZR5+5aV+7TUD83POuOvBIV3mzQYHkiNBHRoFE9/rXS9d0opT3FwuO9CU7iGDo1MwUTAdBgNVHQ4EFgQUPASJ0llUF9rFV/lIGkCJo+XZlLYwHwYDVR0jBBgwFoAUPASJ0llUF9rFV/lIGkCJo+XZlLYwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiAbzk+aB63Lovahiyl5lxPssNiO7d4dm5CaLIIRuoaKFgIhAI1ad7HoN+hJsSsZO6qJvKZCbQj/BvAS9KPjFclqgW/p'

const CLIENTS = [
  {
    card: cardXml({
      fn: 'Hanna Berger',
      given: 'Hanna',
      family: 'Berger',
      emails: ['hanna.berger@clients.test', { type: 'home', value: 'hanna@home.test' }],
      phones: [
        { type: 'work', value: '+49 30 1234567' },
        { type: 'cell', value: '+49 170 7654321' },
      ],
      org: 'Berger Consulting',
      unit: 'Sales',
      title: 'Director',
      note: 'Met at the fair.\nPrefers phone calls.',
      bday: '19800229',
      url: 'https://berger.example',
      addresses: [
        {
          type: 'work',
          street: 'Hauptstr. 5',
          city: 'Berlin',
          region: 'BE',
          code: '10115',
          country: 'Germany',
        },
      ],
      photo: PHOTO,
      key: HANNA_CERT,
      uid: 'seed-hanna-berger',
      extra:
        '<IMPP><XMPP/><VALUE>xmpp:hanna@clients.test</VALUE></IMPP>' +
        '<X-FILE-AS><VALUE>Berger, Hanna</VALUE></X-FILE-AS>' +
        '<X-ZELVO-TAG><VALUE>priority</VALUE></X-ZELVO-TAG>' +
        '<X-ASSISTANT CN="Tom"><VALUE>tom@clients.test</VALUE></X-ASSISTANT>',
    }),
    flags: ['Flagged'],
  },
  {
    card: cardXml({
      fn: 'Jonas Keller',
      given: 'Jonas',
      family: 'Keller',
      emails: ['jonas.keller@keller.test'],
      phones: [{ type: 'work', value: '+41 44 5550101' }],
      org: 'Keller GmbH',
      uid: 'seed-jonas-keller',
    }),
  },
  {
    card: groupXml({
      name: 'Key accounts',
      uid: 'seed-key-accounts',
      note: 'Quarterly mailing',
      members: [
        { cn: 'Hanna Berger', email: 'hanna.berger@clients.test' },
        { cn: 'Jonas Keller', email: 'jonas.keller@keller.test' },
        { email: 'orders@keller.test' },
      ],
    }),
  },
]

const FAMILY = [
  cardText({
    fn: 'Maria Muster',
    given: 'Maria',
    family: 'Muster',
    emails: ['maria.muster@family.test'],
    phones: [{ type: 'cell', value: '+43 664 1112223' }],
    bday: '1975-07-04',
    note: 'Sister; likes tea, not coffee',
    addresses: [
      { type: 'home', street: 'Ringweg 3', city: 'Graz', code: '8010', country: 'Austria' },
    ],
    uid: 'seed-maria-muster',
  }),
  cardText({
    fn: 'Paul Muster',
    given: 'Paul',
    family: 'Muster',
    emails: ['paul.muster@family.test'],
    uid: 'seed-paul-muster',
  }),
]

const ARCHIVE = [
  cardXml({
    fn: 'Otto Old',
    given: 'Otto',
    family: 'Old',
    emails: ['otto@former.test'],
    org: 'Former AG',
    uid: 'seed-otto-old',
  }),
]

const TEAM = [
  cardXml({
    fn: 'Uma Ulrich',
    given: 'Uma',
    family: 'Ulrich',
    emails: ['uma.ulrich@team.test'],
    phones: [{ type: 'work', value: '+44 20 7946 0001' }],
    org: 'Example Ltd',
    unit: 'Support',
    uid: 'seed-uma-ulrich',
  }),
  cardXml({
    fn: 'Viktor Vogel',
    given: 'Viktor',
    family: 'Vogel',
    emails: ['viktor.vogel@team.test'],
    uid: 'seed-viktor-vogel',
  }),
]

function book(world, user, mail, path, cards) {
  const mailbox = newMailbox(world, path, CONTACT_CLASS)
  mail.mailboxes.set(path, mailbox)
  for (const c of cards) {
    const { card, flags } = typeof c === 'string' ? { card: c } : c
    appendCard(world, user, mailbox, card, { xml: card.startsWith('<'), flags })
  }
}

mailSeeders.push((world, user, mail) => {
  if (user.name === 'alice') {
    book(world, user, mail, 'Contacts/Family', FAMILY)
    book(world, user, mail, 'Clients', CLIENTS)
    book(world, user, mail, 'Clients/Archive', ARCHIVE)
    mail.subscriptions.add('~bob/Team Contacts')
  }
  if (user.name === 'bob') {
    book(world, user, mail, 'Team Contacts', TEAM)
    mail.mailboxes.get('Team Contacts').acl = [{ pattern: 'alice@example.test', rights: 'lrs' }]
  }
})
