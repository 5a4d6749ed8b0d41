export default {
  lost: 'Session Lost',
  reconnecting: 'Reconnecting...',
  reconnect: 'Reconnect',
}
