export default {
  title: 'Action Required',
  calendarInvitations: 'Calendar invitations',
  taskInvitations: 'Task invitations',
  accept: 'Accept',
  tentative: 'Tentative',
  decline: 'Decline',
}
