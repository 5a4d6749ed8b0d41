import { describe, expect, it } from 'vitest'
import { parseXmlDocument, rootChildren } from '@/protocol/xml'
import type { ElementObject } from '@/protocol/client'
import { birthdayFromDigits, birthdayDigits, birthdayEvent } from '@/services/contacts/birthday'
import { directoryFolderFilter, directoryTextFilter } from '@/services/contacts/directory'
import { parseContactItem, searchForVCard } from '@/services/contacts/vcardRead'
import {
  contactXml,
  groupVCard,
  newVCardUid,
  serializeVCardToXML,
} from '@/services/contacts/vcardWrite'
import type { Contact } from '@/services/contacts/types'
import { avatarColor, avatarInitials, AVATAR_COLOURS } from '@/services/avatars/initials'

const elements = (xml: string): ElementObject[] => rootChildren(parseXmlDocument(`<r>${xml}</r>`))

const ELEMENT_CARD =
  '<vCard><FN><VALUE>Hanna Berger</VALUE></FN><N><FAMILY>Berger</FAMILY><GIVEN>Hanna</GIVEN></N>' +
  '<EMAIL><WORK/><USERID>hanna@clients.test</USERID><VALUE>hanna@clients.test</VALUE></EMAIL>' +
  '<EMAIL><HOME/><USERID>hanna@home.test</USERID></EMAIL>' +
  '<EMAIL><HOME/><USERID>hanna@home.test</USERID></EMAIL>' +
  '<TEL><CELL/><NUMBER>+49 170 1</NUMBER></TEL>' +
  '<ORG><ORGNAME>Berger Consulting</ORGNAME><ORGUNIT>Sales</ORGUNIT></ORG>' +
  '<BDAY>19800229</BDAY><URL><VALUE>https://berger.example</VALUE></URL>' +
  '<ADR><WORK/><STREET>Hauptstr. 5</STREET><LOCALITY>Berlin</LOCALITY><PCODE>10115</PCODE><CTRY>Germany</CTRY></ADR>' +
  '<ADR><HOME/><STREET></STREET></ADR>' +
  '<PHOTO><TYPE>PNG</TYPE><BINVAL>iVBORw0</BINVAL></PHOTO><KEY><X509/><BINVAL>MIIB</BINVAL></KEY>' +
  '<UID><VALUE>seed-hanna</VALUE></UID><X-ZELVO-TAG><VALUE>priority</VALUE></X-ZELVO-TAG>' +
  '<X-FILE-AS><VALUE>Berger, Hanna</VALUE></X-FILE-AS></vCard>'

const TEXT_CARD = [
  'BEGIN:VCARD',
  'VERSION:3.0',
  'FN:Maria Muster',
  'N:Muster;Maria;;;',
  'EMAIL;TYPE=INTERNET:maria@family.test',
  'EMAIL;TYPE=INTERNET:maria@family.test',
  'TEL;TYPE=CELL:+43 664 1',
  'ORG:Muster\\, Söhne;Einkauf',
  'NOTE:Sister\\; likes tea\\nnot coffee',
  'BDAY:19750704',
  'ADR;TYPE=HOME:;;Ringweg 3;Graz;;8010;Austria',
  'UID:seed-maria',
  'KEY;ENCODING=b:MIIB',
  'END:VCARD',
].join('\r\n')

const GROUP =
  '<vCardGroup><FN><VALUE>Key accounts</VALUE></FN><UID><VALUE>seed-key</VALUE></UID>' +
  '<MEMBER CN="Hanna Berger"><VALUE>mailto:hanna@clients.test</VALUE></MEMBER>' +
  '<MEMBER><VALUE>orders@keller.test</VALUE></MEMBER>' +
  '<MEMBER CN="Twice"><VALUE>mailto:ORDERS@keller.test</VALUE></MEMBER>' +
  '<MEMBER CN="Nobody"><VALUE></VALUE></MEMBER></vCardGroup>'

describe('reading a card from folderRead', () => {
  const read = (answer: unknown, start: Partial<Contact> = {}) => {
    const c: Contact = { uid: '7', name: 'No Name', ...start }
    expect(searchForVCard(answer, c)).toBe(true)
    return c
  }
  it.each([
    [
      'element form inside MIME',
      () => elements(`<MIME>${ELEMENT_CARD}</MIME>`),
      {
        name: 'Hanna Berger',
        firstName: 'Hanna',
        lastName: 'Berger',
        email: 'hanna@clients.test',
        emails: ['hanna@clients.test', 'hanna@home.test'],
        phones: ['+49 170 1'],
        organization: 'Berger Consulting',
        department: 'Sales',
        birthday: '1980-02-29',
        website: 'https://berger.example',
        addressFormatted: 'Hauptstr. 5, Berlin, 10115, Germany',
        vcardUid: 'seed-hanna',
        hasCertificate: true,
        fileAs: 'Berger, Hanna',
        photo: 'iVBORw0',
      },
    ],
    [
      'text form as element text',
      () => [{ _tagName: 'MIME', _text: TEXT_CARD }],
      {
        name: 'Maria Muster',
        firstName: 'Maria',
        lastName: 'Muster',
        emails: ['maria@family.test'],
        phone: '+43 664 1',
        organization: 'Muster, Söhne',
        department: 'Einkauf',
        notes: 'Sister; likes tea\nnot coffee',
        birthday: '1975-07-04',
        addressFormatted: 'Ringweg 3, Graz, 8010, Austria',
        vcardUid: 'seed-maria',
        hasCertificate: true,
      },
    ],
    [
      'group form',
      () => elements(`<MIME>${GROUP}</MIME>`),
      {
        name: 'Key accounts',
        isGroup: true,
        vcardUid: 'seed-key',
        members: [
          { name: 'Hanna Berger', email: 'hanna@clients.test' },
          { name: '', email: 'orders@keller.test' },
        ],
      },
    ],
  ])('%s', (_, answer, expected) => {
    expect(read(answer())).toMatchObject(expected)
  })

  it('keeps an own name over FN and only one address per formatted text', () => {
    const c = read(elements(ELEMENT_CARD), { name: 'Chosen' })
    expect(c.name).toBe('Chosen')
    expect(c.addresses).toHaveLength(1)
    expect(c.rawVCard?._tagName).toBe('vCard')
  })
})

describe('list items', () => {
  const item = (fields: Record<string, string>) => ({ _tagName: 'folderReport', ...fields })
  it.each([
    [
      { UID: '1', Subject: 'Ann Lee Marsh', 'E-To': 'ann@x.test', Organization: 'ACME, ' },
      { firstName: 'Ann', lastName: 'Lee Marsh', email: 'ann@x.test', organization: 'ACME' },
    ],
    [{ UID: '2', Subject: 'Cher' }, { lastName: 'Cher' }],
    [
      { UID: '3', Subject: 'Team', 'E-To': 'GROUP', FLAGS: 'Flagged' },
      { isGroup: true, members: [], favorite: true },
    ],
    [{ UID: '4' }, { name: 'No Name' }],
  ])('%o', (fields, expected) => {
    expect(parseContactItem(item(fields))).toMatchObject(expected)
  })
  it('ignores an item without a UID', () => {
    expect(parseContactItem(item({ Subject: 'x' }))).toBeNull()
  })
})

describe('writing a card', () => {
  it('rewrites only the edited properties and keeps UID, PHOTO, KEY and unknown children', () => {
    const raw = elements(ELEMENT_CARD)[0]!
    const xml = contactXml({
      rawVCard: raw,
      displayName: 'Hanna B. Berger',
      firstName: 'Hanna',
      lastName: 'Berger',
      emails: [{ type: 'work', value: 'h@b.test' }],
      phones: [{ type: 'cell', value: '+49 1' }],
      addresses: [{ type: 'home', street: 'Weg 1', zip: '12345' }],
      organization: 'B & Co',
      birthday: '1980-02-29',
    })
    expect(xml).toMatchInlineSnapshot(
      `"<vCard><FN><VALUE>Hanna B. Berger</VALUE></FN><N><FAMILY>Berger</FAMILY><GIVEN>Hanna</GIVEN></N><EMAIL><WORK/><USERID>h@b.test</USERID><VALUE>h@b.test</VALUE></EMAIL><TEL><MOBILE/><NUMBER>+49 1</NUMBER><VALUE>+49 1</VALUE></TEL><ADR><HOME/><POBOX/><EXTADD/><STREET>Weg 1</STREET><LOCALITY/><REGION/><PCODE>12345</PCODE><CTRY/></ADR><LABEL><VALUE>12345</VALUE></LABEL><ORG><ORGNAME>B &amp; Co</ORGNAME></ORG><BDAY>19800229</BDAY><URL><VALUE>https://berger.example</VALUE></URL><PHOTO><TYPE>PNG</TYPE><BINVAL>iVBORw0</BINVAL></PHOTO><KEY><X509/><BINVAL>MIIB</BINVAL></KEY><UID><VALUE>seed-hanna</VALUE></UID><X-ZELVO-TAG><VALUE>priority</VALUE></X-ZELVO-TAG><X-FILE-AS><VALUE>Hanna B. Berger</VALUE></X-FILE-AS></vCard>"`,
    )
  })

  it('writes a new card in order with a fresh UID', () => {
    const xml = contactXml({
      displayName: 'Ann "A" Lee',
      emails: [{ type: 'home', value: 'ann@x.test' }],
      x509Base64: 'MIIB',
    })
    expect(xml).toMatch(
      /^<vCard><EMAIL><HOME\/><USERID>ann@x.test<\/USERID><VALUE>ann@x.test<\/VALUE><\/EMAIL><FN><VALUE>Ann &quot;A&quot; Lee<\/VALUE><\/FN><UID><VALUE>\d+\.\d{1,6}<\/VALUE><\/UID><X-FILE-AS>/,
    )
    expect(xml).toContain('<KEY><X509/><BINVAL>MIIB</BINVAL></KEY></vCard>')
  })

  it.each([
    [1734500000000, 0, '1734500000000.0'],
    [1734500000000, 0.9999999, '1734500000000.999999'],
  ])('UID of %d and %d is %s', (now, random, uid) => {
    expect(newVCardUid(now, random)).toBe(uid)
  })
  it('makes UIDs of milliseconds, a dot and a number below 1,000,000', () => {
    expect(newVCardUid()).toMatch(/^\d{13}\.\d{1,6}$/)
  })

  it('writes a group with CN and VALUE per member with an address', () => {
    const g = groupVCard(
      {
        displayName: 'Pals',
        members: [
          { name: 'Ann', email: 'ann@x.test' },
          { name: '', email: 'bo@x.test' },
          { name: 'Empty', email: ' ' },
        ],
        notes: 'n',
      },
      'u1',
    )
    expect(serializeVCardToXML(g)).toBe(
      '<vCardGroup><FN><VALUE>Pals</VALUE></FN><NAME><VALUE>Pals</VALUE></NAME><UID><VALUE>u1</VALUE></UID>' +
        '<MEMBER CN="Ann"><VALUE>ann@x.test</VALUE></MEMBER><MEMBER><VALUE>bo@x.test</VALUE></MEMBER>' +
        '<NOTE><VALUE>n</VALUE></NOTE></vCardGroup>',
    )
  })
})

describe('birthdays', () => {
  it.each([
    ['19800229', '1980-02-29', '19800229'],
    ['1975-07-04', '1975-07-04', '19750704'],
  ])('%s reads as %s and writes back as %s', (stored, shown, written) => {
    expect(birthdayFromDigits(stored)).toBe(shown)
    expect(birthdayDigits(birthdayFromDigits(stored))).toBe(written)
  })

  it.each([
    ['today goes to next year', '1990-12-18', new Date(2026, 11, 18, 9), '20271218', '20271219'],
    ['later this year stays', '1990-12-31', new Date(2026, 11, 18, 9), '20261231', '20270101'],
    ['earlier this year goes on', '1990-03-05', new Date(2026, 11, 18, 9), '20270305', '20270306'],
    [
      'at midnight it is still today',
      '1990-12-18',
      new Date(2026, 11, 18, 0),
      '20261218',
      '20261219',
    ],
  ])('%s', (_, birthday, now, start, end) => {
    expect(birthdayEvent('Ann', birthday, "'s Birthday", now)).toEqual({
      summary: "Ann's Birthday",
      dtStart: start,
      dtEnd: end,
      allDay: true,
      rrule: 'FREQ=YEARLY',
    })
  })
  it('has no event for an unreadable birthday', () => {
    expect(birthdayEvent('Ann', 'soon', '', new Date())).toBeNull()
  })
})

describe('directory filters', () => {
  it.each([
    ['', undefined],
    ['a', undefined],
    [' a ', undefined],
    ['an', '(|(cn=*an*)(mail=*an*)(uid=*an*))'],
    ['a(b', '(|(cn=*a\\(b*)(mail=*a\\(b*)(uid=*a\\(b*))'],
    ['x)\\*', '(|(cn=*x\\)\\\\\\**)(mail=*x\\)\\\\\\**)(uid=*x\\)\\\\\\**))'],
  ])('a folder search for %j sends %s', (text, filter) => {
    expect(directoryFolderFilter(text)).toBe(filter)
  })
  it.each([
    ['(mail=*)', '(mail=*)'],
    ['a(b', '(|(cn=*a\\(b*)(mail=*a\\(b*))'],
  ])('listDirectory sends %s as %s', (text, filter) => {
    expect(directoryTextFilter(text)).toBe(filter)
  })
})

describe('card initials and colour', () => {
  it.each([
    ['Hanna Berger', 'HB'],
    ['Anna Maria Lee', 'AL'],
    ['cher', 'CH'],
    ['', '?'],
  ])('%j shows %s', (name, initials) => {
    expect(avatarInitials(name, undefined)).toBe(initials)
  })
  it('gives one name always the same of the fourteen colours', () => {
    const names = ['Hanna Berger', 'Jonas Keller', 'Otto Old', 'Maria Muster', 'Uma Ulrich']
    const colours = names.map((n) => avatarColor(n, undefined))
    expect(colours).toEqual(names.map((n) => avatarColor(n, undefined)))
    for (const c of colours) expect(AVATAR_COLOURS).toContain(c)
    expect(new Set(colours).size).toBeGreaterThan(1)
  })
})
