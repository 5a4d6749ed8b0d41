import nav from './en/nav'
import app from './en/app'
import login from './en/login'
import session from './en/session'
import common from './en/common'
import dialog from './en/dialog'
import date from './en/date'
import time from './en/time'
import days from './en/days'
import months from './en/months'
import size from './en/size'
import presence from './en/presence'
import errors from './en/errors'
import actionRequired from './en/actionRequired'

/** English interface texts, one group per view or shared part. */
export const en = {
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
