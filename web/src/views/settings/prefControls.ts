import type { PrefValue } from '@/services/prefs/prefsAnswer'
import { TIME_ZONES, workingHourChoices } from '@/services/settings/choices'
import { languages, type TextKey } from '@/texts/i18n'
import type { TabId } from './settingsTabs'

/** A label: a text key, or a text shown as it is (names, numbers). */
export type Label = { key: TextKey } | { text: string }

export interface Option {
  value: string
  label: Label
}

export interface PrefControl {
  key: string
  kind: 'text' | 'switch' | 'select' | 'number' | 'password' | 'textarea'
  label: TextKey
  /** The value shown while the key is absent. */
  fallback: string
  options?: readonly Option[]
  placeholder?: Label
  hint?: TextKey
  min?: number
  max?: number
  /** Text written when the field is left, trimmed, rather than on every key. */
  onLeave?: boolean
  shown?: (prefs: Prefs) => boolean
  disabled?: (prefs: Prefs) => boolean
}

export interface PrefSection {
  tab: TabId
  title: TextKey
  controls: readonly PrefControl[]
}

type Prefs = Record<string, PrefValue>

const k = (key: TextKey): Label => ({ key })
const lit = (text: string): Label => ({ text })
const opt = (value: string, label: Label): Option => ({ value, label })
const plain = (...values: string[]): Option[] => values.map((v) => opt(v, lit(v)))

/** The text of a preference, FALLBACK when absent or structured. */
export function prefValue(prefs: Prefs | null, key: string, fallback: string): string {
  const value = prefs?.[key]
  return typeof value === 'string' ? value : fallback
}

/** A switch's state: "YES" is on; with FALLBACK "YES" only "NO" is off. */
export function switchOn(prefs: Prefs | null, key: string, fallback: string): boolean {
  const value = prefValue(prefs, key, fallback).toUpperCase()
  return fallback === 'YES' ? value !== 'NO' : value === 'YES'
}

const sw = (key: string, label: TextKey, extra: Partial<PrefControl> = {}): PrefControl => ({
  key,
  kind: 'switch',
  label,
  fallback: 'NO',
  ...extra,
})
const text = (key: string, label: TextKey, fallback = '', extra: Partial<PrefControl> = {}) =>
  ({ key, kind: 'text', label, fallback, ...extra }) as PrefControl
const select = (
  key: string,
  label: TextKey,
  fallback: string,
  options: readonly Option[],
): PrefControl => ({ key, kind: 'select', label, fallback, options })

const AVATAR_MODES = [
  opt('inherit', k('settings.avatarsInherit')),
  opt('on', k('settings.avatarsOn')),
  opt('personalized', k('settings.avatarsPersonalized')),
  opt('off', k('settings.avatarsOff')),
]
const avatars = (key: string, label: TextKey): PrefControl =>
  select(key, label, 'inherit', AVATAR_MODES)
const mailNotifyOff = (prefs: Prefs): boolean => !switchOn(prefs, 'MailNotify', 'NO')

export const LANGUAGE_OPTIONS: readonly Option[] = [
  opt('', k('settings.tzSystemDefault')),
  ...languages.map((l) => opt(l.code, lit(l.nativeName))),
]

const DAYS: readonly Option[] = [
  opt('0', k('settings.forever')),
  opt('1', k('settings.day1')),
  opt('7', k('settings.days7')),
  opt('14', k('settings.days14')),
  opt('30', k('settings.days30')),
  opt('60', k('settings.days60')),
  opt('90', k('settings.days90')),
  opt('180', k('settings.days180')),
  opt('365', k('settings.year1')),
]

/** Every preference control of the preference tabs, by tab and section, in the order shown. */
export const PREF_SECTIONS: readonly PrefSection[] = [
  {
    tab: 'general',
    title: 'settings.regionalSettings',
    controls: [
      select('Language', 'settings.language', '', LANGUAGE_OPTIONS),
      select('TimeZone', 'settings.timezone', '', [
        opt('', k('settings.tzSystemDefault')),
        ...TIME_ZONES.map((z) => opt(z.value, lit(z.label))),
      ]),
      select('AutoLogoutTimeout', 'settings.autoLogout', '0', [
        opt('0', k('settings.autoLogoutNever')),
        opt('300', k('settings.autoLogout5min')),
        opt('600', k('settings.autoLogout10min')),
        opt('1800', k('settings.autoLogout30min')),
        opt('3600', k('settings.autoLogout1hr')),
        opt('7200', k('settings.autoLogout2hr')),
        opt('14400', k('settings.autoLogout4hr')),
      ]),
    ],
  },
  {
    tab: 'general',
    title: 'settings.notifications',
    controls: [
      sw('MPEnableNotifications', 'settings.enableDesktopNotifications'),
      {
        key: 'MPNotificationTime',
        kind: 'number',
        label: 'settings.notificationDisplayTime',
        fallback: '5',
        min: 1,
        max: 30,
      },
    ],
  },
  {
    tab: 'general',
    title: 'settings.display',
    controls: [
      sw('MPStartFullscreen', 'settings.startFullscreen'),
      sw('MPShowDebugWindow', 'settings.showDebugWindow'),
    ],
  },
  {
    tab: 'mail',
    title: 'settings.mailboxFolders',
    controls: [
      text('InboxDisplay', 'settings.inboxDisplay', '', {
        placeholder: lit('INBOX'),
        hint: 'settings.inboxDisplayHint',
      }),
      text('SentBox', 'settings.sentFolder', 'Sent'),
      text('DraftsBox', 'settings.draftsFolder', 'Drafts'),
      text('TrashBox', 'settings.trashFolder', 'Trash'),
      text('JunkBox', 'settings.junkFolder', 'Junk E-Mail'),
    ],
  },
  {
    tab: 'mail',
    title: 'settings.messageHandling',
    controls: [
      select('DeleteMode', 'settings.deleteMode', 'Langstroth', [
        opt('Langstroth', k('settings.moveToTrash')),
        opt('Mark', k('settings.markAsDeleted')),
        opt('Immediately', k('settings.deleteImmediately')),
      ]),
      select('MarkAsReadTimeout', 'settings.markReadAfter', '0', [
        opt('-1', k('settings.never')),
        opt('0', k('settings.immediately')),
        opt('1', k('settings.second1')),
        opt('2', k('settings.seconds2')),
        opt('5', k('settings.seconds5')),
        opt('10', k('settings.seconds10')),
      ]),
      select('FoldersPageSize', 'settings.messagesPerPage', '50', plain('25', '50', '100', '200')),
    ],
  },
  {
    tab: 'mail',
    title: 'settings.displayOptions',
    controls: [
      sw('HideMessageImages', 'settings.blockExternalImages'),
      sw('AutoSelectMessage', 'settings.autoSelectFirst'),
      sw('ShowNumberOfMessagesMailbox', 'settings.showMessageCount'),
      sw('ExternalLink', 'settings.allowExternalLinks'),
      sw('MulticomposeMode', 'settings.allowMultipleCompose'),
      select('ThreadLoadMode', 'settings.threadLoadMode', 'manual', [
        opt('auto', k('settings.threadAuto')),
        opt('manual', k('settings.threadManual')),
      ]),
      select('ZelvoMailListAvatars', 'settings.avatarsMailList', 'on', AVATAR_MODES.slice(1)),
      avatars('ZelvoAvatarsMail', 'settings.avatarsMail'),
      avatars('ZelvoAvatarsMailHeader', 'settings.avatarsMailHeader'),
      avatars('ZelvoAvatarsComposer', 'settings.avatarsComposer'),
      avatars('ZelvoAvatarsContacts', 'settings.avatarsContacts'),
      avatars('ZelvoAvatarsChat', 'settings.avatarsChat'),
      avatars('ZelvoAvatarsHeader', 'settings.avatarsHeader'),
      select('SortCol', 'settings.defaultSortField', 'INTERNALDATE', [
        opt('INTERNALDATE', k('settings.sortByDate')),
        opt('From', k('settings.sortByFrom')),
        opt('Subject', k('settings.sortBySubject')),
        opt('SIZE', k('settings.sortBySize')),
      ]),
      sw('DescSort', 'settings.sortDescending', { fallback: 'YES' }),
      text('MailboxSortLocales', 'settings.mailboxSortLocale', '', {
        hint: 'settings.mailboxSortLocaleHint',
      }),
    ],
  },
  {
    tab: 'mail',
    title: 'settings.mailNotifications',
    controls: [
      sw('MailNotify', 'settings.notifyNewMail'),
      sw('NotifyNewMailInAllFolders', 'settings.notifyAllFolders', { disabled: mailNotifyOff }),
      sw('NotifyKnownMailboxes', 'settings.notifyKnownOnly', { disabled: mailNotifyOff }),
      select('SendMDNMode', 'settings.readReceiptMode', 'Never', [
        opt('Never', k('settings.neverSend')),
        opt('Ask', k('settings.askEachTime')),
        opt('Automatically', k('settings.sendAutomatically')),
      ]),
      sw('AutoNotifyWhenDelivered', 'settings.requestDeliveryNotification'),
      sw('AutoNotifyWhenRead', 'settings.requestReadNotification'),
      sw('RecentAddressesDataset', 'settings.saveRecentRecipients'),
    ],
  },
  {
    tab: 'compose',
    title: 'settings.composeOptions',
    controls: [
      sw('UseHTMLCompose', 'settings.composeHtml'),
      sw('ForwardMessagesInline', 'settings.forwardInline'),
      sw('FakeReplyHeader', 'settings.useCustomReplyHeader'),
      text('ReplyHeader', 'settings.replyHeaderTemplate', '', {
        placeholder: k('settings.replyHeaderDefault'),
        hint: 'settings.replyHeaderHint',
        shown: (prefs) => switchOn(prefs, 'FakeReplyHeader', 'NO'),
      }),
      select('AutoSavePeriod', 'settings.autoSaveDrafts', '60', [
        opt('0', k('settings.never')),
        opt('30', k('settings.seconds30')),
        opt('60', k('settings.minute1')),
        opt('120', k('settings.minutes2')),
        opt('300', k('settings.minutes5')),
      ]),
      {
        key: 'Signature',
        kind: 'textarea',
        label: 'settings.defaultSignature',
        fallback: '',
        hint: 'settings.defaultSignatureDesc',
      },
    ],
  },
  {
    tab: 'trash',
    title: 'settings.trashSettings',
    controls: [
      select('KeepTimeInTrash', 'settings.keepTrash', '0', DAYS),
      sw('EmptyTrash', 'settings.emptyTrashOnLogout'),
    ],
  },
  {
    tab: 'trash',
    title: 'settings.junkSettings',
    controls: [sw('EmptyJunk', 'settings.emptyJunkOnLogout')],
  },
  {
    tab: 'trash',
    title: 'settings.tempFiles',
    controls: [
      select('EmptyTempFiles', 'settings.removeTempFiles', '0', [
        opt('0', k('settings.never')),
        opt('1', k('settings.day1')),
        opt('7', k('settings.days7')),
        opt('30', k('settings.days30')),
      ]),
    ],
  },
  {
    tab: 'calendar',
    title: 'settings.calendarDisplay',
    controls: [
      text('CalendarBox', 'settings.defaultCalendar', 'Calendar'),
      select('CalendarView', 'settings.defaultView', 'Weekly', [
        opt('Daily', k('calendar.day')),
        opt('Weekly', k('calendar.week')),
        opt('Monthly', k('calendar.month')),
        opt('AgendaList', k('settings.agenda')),
      ]),
      select('CalendarTimeSlice', 'settings.timeSlotDuration', '30m', [
        opt('5m', lit('5 min')),
        opt('10m', lit('10 min')),
        opt('15m', lit('15 min')),
        opt('30m', lit('30 min')),
        opt('1h', lit('1 h')),
      ]),
    ],
  },
  {
    tab: 'calendar',
    title: 'settings.workWeek',
    controls: [
      select(
        'WeekStart',
        'settings.weekStartsOn',
        'Mon',
        ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'].map((d) =>
          opt(d, k(`days.${d.toLowerCase()}` as TextKey)),
        ),
      ),
      select(
        'WorkDayStart',
        'settings.workDayStarts',
        '32400',
        workingHourChoices().map((c) => opt(c.value, lit(c.label))),
      ),
      select(
        'WorkDayEnd',
        'settings.workDayEnds',
        '64800',
        workingHourChoices().map((c) => opt(c.value, lit(c.label))),
      ),
    ],
  },
  {
    tab: 'calendar',
    title: 'settings.freeBusy',
    controls: [
      select('PublishFreeBusy', 'settings.publishFreeBusy', '0', [
        opt('0', k('settings.disabled')),
        opt('7', k('settings.days7')),
        opt('14', k('settings.days14')),
        opt('30', k('settings.days30')),
        opt('60', k('settings.days60')),
        opt('90', k('settings.days90')),
      ]),
      sw('TasksDisplayCompleted', 'settings.tasksShowCompleted', { fallback: 'YES' }),
    ],
  },
  {
    tab: 'calendar',
    title: 'settings.calendarReminders',
    controls: [
      sw('CalendarAlarmEMail', 'settings.emailReminders'),
      sw('CalendarAlarmIM', 'settings.imReminders'),
      sw('CalendarAlarmCall', 'settings.phoneReminders'),
    ],
  },
  {
    tab: 'meetings',
    title: 'settings.zoomIntegration',
    controls: ((): PrefControl[] => {
      const zoomOn = (prefs: Prefs): boolean => switchOn(prefs, 'MPZoomEnabled', 'NO')
      return [
        sw('MPZoomEnabled', 'settings.enableZoom'),
        text('MPZoomAPIUrl', 'settings.zoomApiUrl', '', { shown: zoomOn }),
        text('MPZoomAccountId', 'settings.accountId', '', { shown: zoomOn }),
        text('MPZoomClientId', 'settings.clientId', '', { shown: zoomOn }),
        text('MPZoomClientSecret', 'settings.clientSecret', '', {
          kind: 'password',
          shown: zoomOn,
        }),
        {
          ...select('MPZoomDefaultDuration', 'settings.defaultDuration', '60', [
            opt('15', k('settings.minutes15')),
            opt('30', k('settings.minutes30')),
            opt('45', k('settings.minutes45')),
            opt('60', k('settings.minutes60')),
            opt('90', k('settings.minutes90')),
            opt('120', k('settings.minutes120')),
          ]),
          shown: zoomOn,
        },
        sw('MPZoomAutoCreate', 'settings.autoCreateZoom', { shown: zoomOn }),
      ]
    })(),
  },
  {
    tab: 'contacts',
    title: 'settings.contactsSettings',
    controls: [
      text('ContactsBox', 'settings.defaultContactsFolder', 'Contacts'),
      sw('MPAddressbookEnabled', 'settings.enableAddressbook'),
      sw('MPAddressbookAutoSync', 'settings.autoSyncContacts'),
    ],
  },
  {
    tab: 'chat',
    title: 'settings.chatSettings',
    controls: [
      sw('IMCarbons', 'settings.syncMessages'),
      sw('IMGoToAll', 'settings.routeMessages'),
      sw('PreferChatInPopup', 'settings.openPopup'),
      sw('CR_enabled', 'settings.enableChatRooms'),
    ],
  },
  {
    tab: 'files',
    title: 'settings.filesSettings',
    controls: [
      sw('FilesArePublic', 'settings.publicByDefault'),
      sw('AutoLockSubscribedFile', 'settings.autoLockFiles'),
      sw('FilesTreeViewInvertedMode', 'settings.invertedTreeView'),
    ],
  },
  {
    tab: 'files',
    title: 'settings.collaboraOnline',
    controls: [
      text('CollaboraUrl', 'settings.collaboraServerUrl', '', {
        onLeave: true,
        hint: 'settings.collaboraUrlHint',
      }),
      text('WopiBridgeUrl', 'settings.wopiBridgeUrl', '', {
        onLeave: true,
        hint: 'settings.wopiBridgeUrlHint',
      }),
    ],
  },
  {
    tab: 'dialer',
    title: 'settings.callSettings',
    controls: [
      sw('PreferCallsInPopup', 'settings.showIncomingPopup'),
      sw('OfferMediaInOutgoingCalls', 'settings.offerVideo'),
      text('HomePSTNNumber', 'settings.homePstnNumber'),
      text('AlternativeContact', 'settings.alternativeContact'),
    ],
  },
  {
    tab: 'dialer',
    title: 'settings.dtmfSettings',
    controls: [
      select('DTMFLength', 'settings.dtmfToneLength', '200', [
        opt('100', lit('100 ms')),
        opt('200', lit('200 ms')),
        opt('300', lit('300 ms')),
        opt('500', lit('500 ms')),
      ]),
      select('DTMFSendMode', 'settings.dtmfSendMode', 'rfc2833', [
        opt('rfc2833', k('settings.rfcInBand')),
        opt('info', k('settings.sipInfo')),
      ]),
    ],
  },
  {
    tab: 'dialer',
    title: 'settings.conference',
    controls: [
      text('ConferencePIN', 'settings.conferencePin'),
      text('AccessPIN', 'settings.accessPin'),
    ],
  },
  {
    tab: 'sounds',
    title: 'settings.soundSettings',
    controls: [
      sw('MuteSounds', 'settings.muteAllSounds'),
      {
        ...select('HoldMusic', 'settings.holdMusic', '', [
          opt('', k('settings.defaultOption')),
          opt('none', k('settings.noneOption')),
        ]),
        shown: (prefs) => !switchOn(prefs, 'MuteSounds', 'NO'),
      },
    ],
  },
  {
    tab: 'layout',
    title: 'settings.workspaceMode',
    controls: [
      select('DerazLayoutMode', 'settings.layoutMode', 'classic', [
        opt('classic', k('settings.classic')),
        opt('dashboard', k('settings.dashboard')),
      ]),
      select('MPUnreadHighlight', 'settings.unreadHighlight', 'blue', [
        opt('none', k('settings.noneHighlight')),
        opt('blue', k('settings.blue')),
        opt('yellow', k('settings.yellow')),
        opt('green', k('settings.green')),
        opt('purple', k('settings.purple')),
        opt('orange', k('settings.orange')),
      ]),
      select('MPFlagColor', 'settings.flagColor', 'gold', [
        opt('gold', k('settings.gold')),
        opt('red', k('settings.red')),
        opt('blue', k('settings.blue')),
        opt('green', k('settings.green')),
        opt('purple', k('settings.purple')),
        opt('orange', k('settings.orange')),
      ]),
    ],
  },
  {
    tab: 'notifications',
    title: 'settings.eventReminders',
    controls: [
      text('EventReminderMinutes', 'settings.reminderTimesJson', '[60, 30, 10]', {
        placeholder: lit('[60, 30, 10]'),
        hint: 'settings.eventRemindersDesc',
      }),
    ],
  },
  {
    tab: 'securemail',
    title: 'settings.secureMail',
    controls: [
      sw('SendMailSigned', 'settings.signOutgoing'),
      sw('SendMailEncrypted', 'settings.encryptOutgoing'),
    ],
  },
]

export const sectionsOf = (tab: TabId): PrefSection[] =>
  PREF_SECTIONS.filter((section) => section.tab === tab)
