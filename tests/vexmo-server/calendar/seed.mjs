// The tests' calendars: alice's "Calendar" with a timed meeting she organises (attendees, an
// alarm, sequence 2), an all-day holiday, a weekly series, an event with two files and two
// tentative invitations (from bob and from tina); bob's "Calendar", which alice may read and has
// subscribed to, with the organiser's copy of his invitation; tina's copy of hers. Times are
// counted from today, so that they fall into the current weeks.
import { mailSeeders } from '../mail/store.mjs'
import { at, day, eventCalendar } from './build.mjs'
import { seedItem } from './items.mjs'

export const ALICE = { email: 'alice@example.test', name: 'Alice Adams' }
export const BOB = { email: 'bob@example.test', name: 'Bob Brown' }
export const TINA = { email: 'tina@example.test', name: 'Tina Turner' }

const workshop = () => ({
  uid: 'seed-workshop@example.test',
  summary: 'Design workshop',
  location: 'Studio',
  start: at(4, 13),
  end: at(4, 15),
  organizer: BOB,
  attendees: [{ ...ALICE, partstat: 'NEEDS-ACTION' }],
  sequence: 1,
})

const planning = () => ({
  uid: 'seed-planning@example.test',
  summary: 'Quarterly planning',
  start: at(6, 9),
  end: at(6, 10),
  organizer: TINA,
  attendees: [
    { ...ALICE, partstat: 'NEEDS-ACTION' },
    { ...BOB, partstat: 'ACCEPTED' },
  ],
})

export const SEED_FILES = [
  {
    type: 'application/pdf',
    name: 'agenda.pdf',
    bytes: Buffer.from('%PDF-1.4\n% agenda\n%%EOF\n'),
  },
  { type: 'text/plain', name: 'notes.txt', bytes: Buffer.from('Bring the numbers.\n') },
]

function seedCalendar(world, user, mail) {
  const box = mail.mailboxes.get('Calendar')
  const put = (spec, files = []) => seedItem(world, user, box, eventCalendar(spec), files)
  if (user.name === 'alice') {
    put({
      uid: 'seed-kickoff@example.test',
      summary: 'Project kick-off',
      location: 'Room 4',
      description: 'Goals & roles for the <new> project',
      start: at(1, 10),
      end: at(1, 11),
      organizer: ALICE,
      attendees: [
        { ...BOB, partstat: 'ACCEPTED' },
        { ...TINA, partstat: 'NEEDS-ACTION', role: 'OPT-PARTICIPANT', rsvp: false },
      ],
      alarm: { trigger: '-PT15M' },
      sequence: 2,
    })
    put({ uid: 'seed-holiday@example.test', summary: 'Company holiday', start: day(3) })
    put({
      uid: 'seed-sync@example.test',
      summary: 'Weekly sync',
      start: at(-7, 9),
      end: at(-7, 9, 30),
      rrule: 'FREQ=WEEKLY;COUNT=10',
    })
    put(
      {
        uid: 'seed-budget@example.test',
        summary: 'Budget review',
        start: at(2, 14),
        end: at(2, 15),
      },
      SEED_FILES,
    )
    put({ ...workshop(), busystatus: 'TENTATIVE' })
    put({ ...planning(), busystatus: 'TENTATIVE' })
    mail.subscriptions.add('~bob/Calendar')
  }
  if (user.name === 'bob') {
    box.acl = [{ pattern: 'alice@example.test', rights: 'lrs' }]
    put({ uid: 'seed-dentist@example.test', summary: 'Dentist', start: at(2, 8), end: at(2, 9) })
    put(workshop())
  }
  if (user.name === 'tina') put(planning())
}

mailSeeders.push(seedCalendar)
