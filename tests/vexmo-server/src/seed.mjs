// The seeded state: users, their preferences and their profile vCards.

// A 1x1 PNG: enough for a PHOTO that the page can draw.
const PHOTO =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'

function vcard(user, realName, photo) {
  return (
    '<vCard>' +
    `<FN><VALUE>${realName}</VALUE></FN>` +
    `<EMAIL><USERID>${user}@example.test</USERID><VALUE>${user}@example.test</VALUE></EMAIL>` +
    (photo ? `<PHOTO><TYPE>PNG</TYPE><BINVAL>${PHOTO}</BINVAL></PHOTO>` : '') +
    '</vCard>'
  )
}

/** tina's authenticator secret (base32), fixed so that tests can make her codes. */
export const TINA_SECRET = 'JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP'

export function seedUsers() {
  return [
    {
      name: 'alice',
      password: 'alice-secret',
      realName: 'Alice Adams',
      totp: 'none',
      prefs: { Language: 'en', ZelvoPresence: 'online', RealName: 'Alice Adams' },
      files: { 'profile.vcf': vcard('alice', 'Alice Adams', true) },
    },
    {
      name: 'tina',
      password: 'tina-secret',
      realName: 'Tina Turner',
      totp: TINA_SECRET,
      prefs: { ZelvoPresence: 'busy' },
      files: { 'profile.vcf': vcard('tina', 'Tina Turner', true) },
    },
    {
      name: 'nora',
      password: 'nora-secret',
      realName: 'Nora North',
      totp: 'uninitialised',
      prefs: {},
      files: {},
    },
    {
      name: 'bob',
      password: 'bob-secret',
      realName: 'Bob Brown',
      totp: 'none',
      prefs: { ZelvoPresence: 'away' },
      files: { 'profile.vcf': vcard('bob', 'Bob Brown', false) },
    },
  ]
}
