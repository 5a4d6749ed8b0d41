export default {
  today: 'Today',
  yesterday: 'Yesterday',
  tomorrow: 'Tomorrow',
  now: 'Now',
  ago: 'ago',
  in: 'in',
}
