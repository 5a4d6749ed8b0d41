import nav from './de/nav'
import app from './de/app'
import login from './de/login'
import session from './de/session'
import compose from './de/compose'
import mail from './de/mail'
import viewer from './de/viewer'
import folder from './de/folder'
import search from './de/search'
import contacts from './de/contacts'
import importTexts from './de/import'
import editor from './de/editor'
import notes from './de/notes'
import tasks from './de/tasks'
import calendar from './de/calendar'
import chat from './de/chat'
import files from './de/files'
import settings from './de/settings'
import common from './de/common'
import dialog from './de/dialog'
import share from './de/share'
import subscribe from './de/subscribe'
import date from './de/date'
import time from './de/time'
import days from './de/days'
import months from './de/months'
import size from './de/size'
import presence from './de/presence'
import image from './de/image'
import attachmentViewer from './de/attachmentViewer'
import errors from './de/errors'
import actionRequired from './de/actionRequired'
import office from './de/office'

/** German interface texts; keys it lacks fall back to English. */
export const de = {
  nav,
  app,
  login,
  session,
  compose,
  mail,
  viewer,
  folder,
  search,
  contacts,
  import: importTexts,
  editor,
  notes,
  tasks,
  calendar,
  chat,
  files,
  settings,
  common,
  dialog,
  share,
  subscribe,
  date,
  time,
  days,
  months,
  size,
  presence,
  image,
  attachmentViewer,
  errors,
  actionRequired,
  office,
}
