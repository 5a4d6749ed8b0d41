export default {
  buddyRequest: 'Buddy Request',
  wantsToAdd: '^0 wants to add you as a buddy.',
  accept: 'Accept',
  decline: 'Decline',
  moreRequest: 'more request',
  moreRequests: 'more requests',
  pending: 'pending',
}
