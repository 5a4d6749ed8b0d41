export default {
  lost: 'Sitzung verloren',
  reconnecting: 'Verbindung wird wiederhergestellt...',
  reconnect: 'Neu verbinden',
}
