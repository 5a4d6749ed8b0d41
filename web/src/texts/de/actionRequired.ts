export default {
  title: 'Erforderlich',
  calendarInvitations: 'Termineinladungen',
  taskInvitations: 'Aufgabenanfragen',
  accept: 'Annehmen',
  tentative: 'Vorläufig',
  decline: 'Ablehnen',
}
