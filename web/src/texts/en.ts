import nav from './en/nav'
import app from './en/app'
import login from './en/login'
import session from './en/session'
import compose from './en/compose'
import mail from './en/mail'
import viewer from './en/viewer'
import folder from './en/folder'
import search from './en/search'
import contacts from './en/contacts'
import importTexts from './en/import'
import editor from './en/editor'
import notes from './en/notes'
import tasks from './en/tasks'
import calendar from './en/calendar'
import chat from './en/chat'
import files from './en/files'
import settings from './en/settings'
import common from './en/common'
import dialog from './en/dialog'
import share from './en/share'
import subscribe from './en/subscribe'
import date from './en/date'
import time from './en/time'
import days from './en/days'
import months from './en/months'
import size from './en/size'
import presence from './en/presence'
import image from './en/image'
import attachmentViewer from './en/attachmentViewer'
import errors from './en/errors'
import actionRequired from './en/actionRequired'
import office from './en/office'

/** English interface texts, one group per view or shared part. */
export const en = {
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
