export default {
  lost: 'Sitzung verloren',
  reconnecting: 'Verbindung wird wiederhergestellt...',
  reconnect: 'Neu verbinden',
  signingIn: 'Anmeldung läuft — angezeigt wird die auf diesem Gerät gespeicherte Mail…',
  unreachable:
    'Server nicht erreichbar — angezeigt wird die auf diesem Gerät gespeicherte Mail; neuer Versuch folgt…',
}
