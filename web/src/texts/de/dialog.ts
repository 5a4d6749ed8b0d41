export default {
  buddyRequest: 'Buddy-Anfrage',
  wantsToAdd: '^0 möchte Sie als Buddy hinzufügen.',
  accept: 'Annehmen',
  decline: 'Ablehnen',
  moreRequest: 'weitere Anfrage',
  moreRequests: 'weitere Anfragen',
  pending: 'ausstehend',
}
