export default {
  online: 'Online',
  away: 'Away',
  busy: 'Busy',
  offline: 'Offline',
  doNotDisturb: 'Do not disturb',
  beRightBack: 'Be right back',
  onThePhone: 'On the phone',
  inMeeting: 'In a meeting',
  outToLunch: 'Out to lunch',
}
