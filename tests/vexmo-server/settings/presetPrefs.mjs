// A preference for every control of the settings view's tabs, with values other than the shown
// defaults, and a few keys left out so that the page shows their defaults. The mail folders keep
// the names the mail side's mailboxes have. Values are XML text as stored.
import { esc } from '../src/xml.mjs'

export const PRESET_ABSENT = [
  'InboxDisplay',
  'MailboxSortLocales',
  'DescSort',
  'ReplyHeader',
  'WorkDayEnd',
  'TasksDisplayCompleted',
  'MPZoomAPIUrl',
  'HoldMusic',
  'DTMFLength',
  'EventReminderMinutes',
]

const SWITCHES_ON = [
  'MPEnableNotifications',
  'MPStartFullscreen',
  'HideMessageImages',
  'AutoSelectMessage',
  'ShowNumberOfMessagesMailbox',
  'ExternalLink',
  'MailNotify',
  'NotifyNewMailInAllFolders',
  'AutoNotifyWhenDelivered',
  'RecentAddressesDataset',
  'UseHTMLCompose',
  'FakeReplyHeader',
  'EmptyTrash',
  'CalendarAlarmEMail',
  'CalendarAlarmIM',
  'MPZoomEnabled',
  'MPAddressbookEnabled',
  'IMCarbons',
  'PreferChatInPopup',
  'FilesArePublic',
  'FilesTreeViewInvertedMode',
  'PreferCallsInPopup',
  'SendMailSigned',
]

const SWITCHES_OFF = [
  'MPShowDebugWindow',
  'MulticomposeMode',
  'NotifyKnownMailboxes',
  'AutoNotifyWhenRead',
  'ForwardMessagesInline',
  'EmptyJunk',
  'CalendarAlarmCall',
  'MPZoomAutoCreate',
  'MPAddressbookAutoSync',
  'IMGoToAll',
  'CR_enabled',
  'AutoLockSubscribedFile',
  'OfferMediaInOutgoingCalls',
  'MuteSounds',
  'SendMailEncrypted',
]

const VALUES = {
  RealName: 'Sam Settings',
  Language: 'en',
  TimeZone: 'Europe/Vienna',
  AutoLogoutTimeout: '0',
  MPNotificationTime: '12',
  SentBox: 'Sent Items',
  DraftsBox: 'Drafts',
  TrashBox: 'Trash',
  JunkBox: 'Junk',
  DeleteMode: 'Mark',
  MarkAsReadTimeout: '5',
  FoldersPageSize: '100',
  ThreadLoadMode: 'auto',
  ZelvoMailListAvatars: 'personalized',
  ZelvoAvatarsMail: 'on',
  ZelvoAvatarsMailHeader: 'off',
  ZelvoAvatarsComposer: 'personalized',
  ZelvoAvatarsContacts: 'inherit',
  ZelvoAvatarsChat: 'on',
  ZelvoAvatarsHeader: 'off',
  SortCol: 'Subject',
  SendMDNMode: 'Ask',
  AutoSavePeriod: '120',
  Signature: 'Sam Settings\nExample Test <sam@example.test>',
  KeepTimeInTrash: '30',
  EmptyTempFiles: '7',
  CalendarBox: 'Calendar',
  CalendarView: 'Monthly',
  CalendarTimeSlice: '15m',
  WeekStart: 'Sun',
  WorkDayStart: '28800',
  PublishFreeBusy: '30',
  MPZoomAccountId: 'acct-4711',
  MPZoomClientId: 'client-0815',
  MPZoomClientSecret: 'zoom-secret',
  MPZoomDefaultDuration: '45',
  ContactsBox: 'Contacts',
  CollaboraUrl: 'https://office.example.test',
  WopiBridgeUrl: 'https://wopi.example.test/bridge',
  HomePSTNNumber: '+43 1 234 5678',
  AlternativeContact: '+43 660 1234567',
  ConferencePIN: '4711',
  AccessPIN: '0815',
  DTMFSendMode: 'info',
  DerazLayoutMode: 'dashboard',
  MPUnreadHighlight: 'green',
  MPFlagColor: 'red',
}

/** The preset as key → stored XML text, `WorkDays` as its `day` children. */
export function presetPrefs(realName) {
  const out = {}
  for (const k of SWITCHES_ON) out[k] = 'YES'
  for (const k of SWITCHES_OFF) out[k] = 'NO'
  for (const [k, v] of Object.entries(VALUES)) out[k] = esc(v)
  if (realName) out.RealName = esc(realName)
  out.WorkDays = ['Mon', 'Tue', 'Wed', 'Thu', 'Sat'].map((d) => `<day>${d}</day>`).join('')
  return out
}

/** Lays the preset over the user's preferences; the absent keys are removed. */
export function applyPreset(user) {
  for (const [k, v] of Object.entries(presetPrefs(user.realName))) user.prefs.set(k, v)
  for (const k of PRESET_ABSENT) user.prefs.delete(k)
}
