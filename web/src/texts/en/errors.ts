export default {
  connectionLost: 'Connection to server lost',
  invalidPassword: 'Incorrect password or account name',
  accessDisabled: 'Access to this account is disabled',
  authRequired: 'Authentication required',
  folderNotFound: 'Folder not found',
  messageNotFound: 'Message not found',
  permissionDenied: 'Permission denied',
  quotaExceeded: 'Account is full (quota exceeded)',
  serverError: 'Server error',
  networkError: 'Network error',
  unknownError: 'Unknown error',
}
