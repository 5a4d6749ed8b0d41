export default {
  title: 'Bei Ihrem Konto anmelden',
  server: 'Server',
  serverPlaceholder: 'https://mail.example.com',
  username: 'Benutzername',
  usernamePlaceholder: 'benutzer@example.com',
  password: 'Kennwort',
  signingIn: 'Anmeldung läuft...',
  signIn: 'Anmelden',
  createAccount: 'Konto erstellen',
  forgotPassword: 'Kennwort vergessen?',
  recoveryDesc:
    'Geben Sie Ihren Benutzernamen ein. Wir senden einen Link zum Zurücksetzen des Kennworts an Ihre Wiederherstellungs-E-Mail-Adresse.',
  recoverySend: 'Link zum Zurücksetzen senden',
  recoverySuccess:
    'Falls das Konto existiert, wurde ein Link zum Zurücksetzen an seine Wiederherstellungs-E-Mail-Adresse gesendet.',
  recoveryFailed:
    'Der Link zum Zurücksetzen konnte nicht gesendet werden. Bitte versuchen Sie es später erneut.',
  recoveryBackToLogin: 'Zurück zur Anmeldung',
  passwordStorage: 'Kennwort speichern',
  dontSave: 'Kennwort nicht speichern',
  rememberSession: 'Für diese Sitzung merken',
  rememberPermanent: 'Dauerhaft merken (verschlüsselt)',
  httpDetected: 'Unverschlüsselte Verbindung',
  httpDetectedDesc:
    'Diese Serveradresse verwendet HTTP. Ihr Kennwort würde unverschlüsselt übertragen.',
  switchToHttp: 'HTTP verwenden',
  switchToHttps: 'Zu HTTPS wechseln',
  changelog: 'Änderungsprotokoll',
  x2authRequired: 'Für dieses Konto ist eine Zwei-Faktor-Authentifizierung erforderlich.',
  x2authStartTotp: 'Mit Authenticator-App bestätigen',
  x2authEnterCode: 'Geben Sie den Code aus Ihrer Authenticator-App ein.',
  x2authCodePlaceholder: '000000',
  x2authVerify: 'Bestätigen',
  x2authActivate: 'Aktivieren & bestätigen',
  x2authCancel: 'Abbrechen',
  x2authTotpSetup:
    'Richten Sie Ihre Authenticator-App ein. Scannen Sie den QR-Code unten und geben Sie dann den 6-stelligen Code zur Aktivierung ein.',
  x2authTotpScanHint:
    'Verwenden Sie Google Authenticator, Microsoft Authenticator oder eine andere TOTP-fähige App.',
}
