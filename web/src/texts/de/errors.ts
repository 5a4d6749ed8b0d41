export default {
  connectionLost: 'Sie wurden vom Server getrennt',
  invalidPassword: 'Kennwort oder Kontoname ungültig',
  accessDisabled: 'Zugang zum Konto deaktiviert',
  authRequired: 'Authentifizierung erforderlich',
  folderNotFound: 'Ordner nicht gefunden',
  messageNotFound: 'Nachricht nicht gefunden',
  permissionDenied: 'Zugriff verweigert',
  quotaExceeded: 'Konto ist voll (Quota erreicht)',
  serverError: 'Serverfehler',
  networkError: 'Netzwerkfehler',
  unknownError: 'Unbekannter Fehler',
}
