export default {
  online: 'Online',
  away: 'Abwesend',
  busy: 'Beschäftigt',
  offline: 'Offline',
  doNotDisturb: 'Bitte nicht stören',
  beRightBack: 'Bin gleich zurück',
  onThePhone: 'Am Telefon',
  inMeeting: 'In einer Besprechung',
  outToLunch: 'Zu Tisch',
}
