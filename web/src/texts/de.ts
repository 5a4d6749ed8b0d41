import nav from './de/nav'
import app from './de/app'
import login from './de/login'
import session from './de/session'
import common from './de/common'
import dialog from './de/dialog'
import date from './de/date'
import time from './de/time'
import days from './de/days'
import months from './de/months'
import size from './de/size'
import presence from './de/presence'
import errors from './de/errors'
import actionRequired from './de/actionRequired'

/** German interface texts; keys it lacks fall back to English. */
export const de = {
  nav,
  app,
  login,
  session,
  common,
  dialog,
  date,
  time,
  days,
  months,
  size,
  presence,
  errors,
  actionRequired,
}
