// The demo's address books for alice: about 100 people in "Contacts" and
// "Contacts/Colleagues" (element cards with phones, organisations, addresses and birthdays, some
// favourites), two groups, directory entries and recent addresses. bob's shared "Team Contacts"
// comes from the tests' seed.
import { cardXml, groupXml } from '../contacts/cards.mjs'
import { setContacts } from '../contacts/index.mjs'
import { CONTACT_CLASS, appendCard } from '../contacts/items.mjs'
import { mailOf, newMailbox } from '../mail/store.mjs'

const FIRST = [
  'Carol',
  'Dana',
  'Erin',
  'Frank',
  'Grace',
  'Henrik',
  'Ines',
  'Jakob',
  'Klara',
  'Lukas',
  'Mona',
  'Niklas',
  'Olivia',
  'Pedro',
  'Quinn',
  'Rosa',
  'Samir',
  'Theresa',
  'Ugo',
  'Vera',
]
const LAST = ['Chen', 'Diaz', 'Eng', 'Fischer', 'Gomez']
const ORGS = ['Northwind', 'Globex', 'Initech', 'Umbrella Labs', '']
const CITIES = [
  ['Berlin', '10115', 'Germany'],
  ['Vienna', '1010', 'Austria'],
  ['Zurich', '8001', 'Switzerland'],
  ['Lyon', '69001', 'France'],
]

function person(i) {
  const given = FIRST[i % FIRST.length]
  // every pair of names once; the first five as the demo's mail knows them
  const family = LAST[(i + Math.floor(i / FIRST.length)) % LAST.length]
  const address = `${given}.${family}`.toLowerCase()
  const org = ORGS[i % ORGS.length]
  const [city, code, country] = CITIES[i % CITIES.length]
  const email =
    i < 5
      ? `${given.toLowerCase()}@example.test`
      : `${address}@${(org || 'mail').toLowerCase().replace(/\s+/g, '')}.example`
  return {
    name: `${given} ${family}`,
    email,
    card: cardXml({
      fn: `${given} ${family}`,
      given,
      family,
      emails: [email, ...(i % 3 === 0 ? [{ type: 'home', value: `${address}@home.example` }] : [])],
      phones: [
        { type: 'work', value: `+49 30 ${String(5550000 + i * 37).slice(0, 7)}` },
        ...(i % 2 === 0 ? [{ type: 'cell', value: `+49 170 ${String(1000000 + i * 4111)}` }] : []),
      ],
      org,
      unit: org && i % 4 === 0 ? 'Engineering' : '',
      title: i % 5 === 1 ? 'Project Manager' : '',
      bday:
        i % 6 === 0
          ? `19${70 + (i % 25)}${String((i % 12) + 1).padStart(2, '0')}${String((i % 27) + 1).padStart(2, '0')}`
          : '',
      addresses:
        i % 2 === 0
          ? [{ type: 'work', street: `Example Street ${i + 1}`, city, code, country }]
          : [],
      note: i % 7 === 0 ? 'Met at the spring conference.' : '',
      uid: `demo-contact-${i}`,
    }),
  }
}

export function seedDemoContacts(world) {
  const alice = world.users.get('alice')
  const mail = mailOf(world, alice)
  const contacts = mail.mailboxes.get('Contacts')
  const colleagues = newMailbox(world, 'Contacts/Colleagues', CONTACT_CLASS)
  mail.mailboxes.set(colleagues.path, colleagues)
  const people = Array.from({ length: 100 }, (_, i) => person(i))
  people.forEach((p, i) =>
    appendCard(world, alice, i < 70 ? contacts : colleagues, p.card, {
      xml: true,
      flags: i % 9 === 0 ? ['Flagged'] : [],
    }),
  )
  const member = (p) => ({ cn: p.name, email: p.email })
  appendCard(
    world,
    alice,
    contacts,
    groupXml({
      name: 'Planning team',
      uid: 'demo-group-planning',
      members: people.slice(0, 4).map(member),
    }),
    { xml: true },
  )
  appendCard(
    world,
    alice,
    contacts,
    groupXml({
      name: 'Book club',
      uid: 'demo-group-books',
      note: 'First Tuesday of the month',
      members: [people[5], people[12], people[27], people[44]].map(member),
    }),
    { xml: true },
  )
  setContacts(world, {
    user: 'alice',
    recent: [
      'carol@example.test',
      'frank@example.test',
      'events@venue.example',
      'support@printer.example',
      people[71].email,
      people[88].email,
    ],
    directory: [
      ['Wendy Walsh', 'Facilities'],
      ['Xaver Xu', 'IT Service Desk'],
      ['Yara Young', 'Human Resources'],
      ['Zoe Zimmer', 'Finance'],
      ['Reception', ''],
      ['Travel Office', ''],
    ].map(([cn, department]) => ({
      cn,
      mail: `${cn.toLowerCase().replace(/\s+/g, '.')}@example.test`,
      displayName: department ? `${cn} (${department})` : cn,
    })),
  })
}
