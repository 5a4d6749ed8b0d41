export default {
  lost: 'Session Lost',
  reconnecting: 'Reconnecting...',
  reconnect: 'Reconnect',
  signingIn: 'Signing in — showing the mail kept on this device…',
  unreachable: 'Server not reachable — showing the mail kept on this device; trying again…',
}
