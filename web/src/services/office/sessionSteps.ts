// The office area's part of a session: the credentials for the bridge, forgotten at sign-out.
import { holdCredentials, officeLogout } from './officeSetup'

export const officeSessionSteps = {
  setCredentials: holdCredentials,
  logout: officeLogout,
}
