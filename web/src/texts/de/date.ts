export default {
  today: 'Heute',
  yesterday: 'Gestern',
  tomorrow: 'Morgen',
  now: 'Jetzt',
  ago: 'vor',
  in: 'in',
}
