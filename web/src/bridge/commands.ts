// Every native command the page calls, with the arguments the native side reads and the value it
// answers. `invoke` takes only these names, so a call cannot name a command the host does not know
// nor pass arguments of another shape. A command without arguments has `args: undefined`.
import type {
  AccountConfig,
  MailboxInfo,
  MessageDetail,
  MessageSummary,
  OutgoingMessage,
} from './imapTypes'
import type { NativeAddressBook, NativeContact, OutgoingContact } from './carddavTypes'
import type { NotifyItem } from './notifyItem'
import type { CalendarEventRecord, CalendarInfo } from './caldavTypes'

type NoArgs = undefined

/** Where a host event goes: any window, windows of a label, or one window. */
export type EventTarget =
  | { kind: 'Any' }
  | { kind: 'AnyLabel'; label: string }
  | { kind: 'Window'; label: string }

/** The arguments of the proxy commands: one request to the groupware server. */
export interface ProxyRequest {
  url: string
  method: string
  body?: string | null
  /** Bytes that are not text, as standard base64; exclusive with `body`. */
  bodyBase64?: string
  contentType: string | null
  cookie: string | null
}

export interface ProxyStatusAnswer {
  status: number
  body: string
}

/** The `payload` of `oauth_start`: a preset, or the provider's addresses, and the client. */
export interface OAuthStartPayload {
  client_id: string
  client_secret?: string
  preset?: string
  scopes?: string[]
  auth_url?: string
  token_url?: string
}

export interface OAuthRefreshPayload {
  token_url: string
  client_id: string
  client_secret?: string
  refresh_token: string
}

export interface OAuthTokens {
  access_token: string
  refresh_token: string | null
  expires_at: number | null
}

export type OAuthCompleteAnswer = { status: 'pending' } | ({ status: 'complete' } & OAuthTokens)

/** How the main window comes forward for a notice that could not be shown. */
export type PopMode = 'focus' | 'attention'

interface AccountArgs {
  accountId: string
}
interface MessageArgs extends AccountArgs {
  mailbox: string
  uid: string
}
interface BatchArgs extends AccountArgs {
  mailbox: string
  uids: string[]
}
interface BookArgs extends AccountArgs {
  addressbookId: string
}
interface OpenFileArgs {
  filename: string
  mimeType: string
  /** The program that opens it: "system", a browser's name, or a path. */
  program: string
}

export interface NativeCommands {
  // The host's own commands.
  'plugin:event|listen': {
    args: { event: string; target: EventTarget; handler: number }
    result: number
  }
  'plugin:event|unlisten': { args: { event: string; eventId: number }; result: null }
  'plugin:window|hide': { args: { label: string }; result: null }
  'plugin:autostart|is_enabled': { args: NoArgs; result: boolean }
  'plugin:autostart|enable': { args: NoArgs; result: null }
  'plugin:autostart|disable': { args: NoArgs; result: null }
  'plugin:opener|open_url': { args: { url: string }; result: null }

  // Windows, tray and the notification window.
  window_pop: { args: { mode: PopMode }; result: null }
  tray_set_unread_count: { args: { count: number }; result: null }
  notify_center_push: { args: { item: NotifyItem }; result: null }
  notify_center_dismiss: { args: { id: string }; result: null }
  notify_center_clear: { args: NoArgs; result: null }
  notify_center_hide: { args: NoArgs; result: null }
  notify_center_resize: { args: { height: number }; result: null }
  notify_center_activate: { args: { route: string }; result: null }
  window_show_and_focus: { args: NoArgs; result: null }

  // Diagnostics.
  console_log_append: { args: { line: string }; result: null }

  // The groupware server through the native HTTP client.
  proxy_fetch: { args: ProxyRequest; result: string }
  proxy_fetch_status: { args: ProxyRequest; result: ProxyStatusAnswer }
  proxy_fetch_base64: { args: { url: string; cookie?: string | null }; result: string }

  // Files: downloads, opening with the desktop's programs, the cache files and staged blobs.
  open_url: { args: { url: string }; result: 'opened' }
  download_file_base64: { args: { url: string }; result: string }
  download_to_disk: { args: { url: string; suggestedFilename: string }; result: string }
  download_and_open: { args: OpenFileArgs & { url: string }; result: string }
  copy_to_clipboard: { args: { text: string }; result: null }
  save_to_temp_and_open: { args: OpenFileArgs & { base64Data: string }; result: string }
  get_cache_file_path: { args: { username: string }; result: string }
  read_cache_file: { args: { filePath: string }; result: string }
  write_cache_file: { args: { filePath: string; content: string }; result: true }
  blob_stage: { args: { key: string; dataBase64: string }; result: null }
  blob_read: { args: { key: string }; result: string }
  blob_delete: { args: { key: string }; result: null }
  blob_clear_all: { args: NoArgs; result: null }

  // The keyring: an absent entry reads as "".
  store_credential: { args: { key: string; value: string }; result: true }
  get_credential: { args: { key: string }; result: string }
  delete_credential: { args: { key: string }; result: true }

  // OAuth sign-in with a provider.
  oauth_start: { args: { payload: OAuthStartPayload }; result: { state: string; auth_url: string } }
  oauth_complete: { args: { stateToken: string }; result: OAuthCompleteAnswer }
  oauth_refresh: { args: { payload: OAuthRefreshPayload }; result: OAuthTokens }

  // The standard IMAP accounts.
  imap_list_accounts: { args: NoArgs; result: AccountConfig[] }
  imap_add_account: { args: { config: Partial<AccountConfig> }; result: { id: string } }
  imap_update_account: { args: AccountArgs & { config: Partial<AccountConfig> }; result: null }
  imap_remove_account: { args: AccountArgs; result: null }
  imap_list_mailboxes: { args: AccountArgs; result: MailboxInfo[] }
  imap_list_messages: {
    args: AccountArgs & { mailbox: string; limit: number }
    result: MessageSummary[]
  }
  imap_get_message: { args: MessageArgs; result: MessageDetail }
  imap_move_message: { args: MessageArgs & { target: string }; result: null }
  imap_move_messages_batch: { args: BatchArgs & { target: string }; result: null }
  imap_copy_messages_batch: { args: BatchArgs & { target: string }; result: null }
  imap_delete_message: { args: MessageArgs; result: null }
  imap_delete_messages_batch: { args: BatchArgs; result: null }
  imap_set_flags: { args: MessageArgs & { flags: string[] }; result: null }
  imap_set_flags_batch: { args: BatchArgs & { flags: string[] }; result: null }
  imap_search_messages: {
    args: AccountArgs & { q: string; field: string | null; mailbox: string | null }
    result: MessageSummary[]
  }
  imap_send_message: { args: AccountArgs & { msg: OutgoingMessage }; result: null }
  imap_save_draft: {
    args: AccountArgs & { msg: OutgoingMessage; replaceUid: string | null }
    result: { uid: string; mailbox: string }
  }
  imap_append_message: {
    args: AccountArgs & { mailbox: string; rawRfc822Base64: string; flags: string[] }
    result: null
  }
  imap_append_ephemeral: {
    args: {
      host: string
      port: number
      username: string
      password: string
      mailbox: string
      rawRfc822Base64: string
      flags: string[]
    }
    result: null
  }
  imap_get_attachment: {
    args: MessageArgs & { partId: string }
    result: { data_base64: string; size: number }
  }
  imap_get_attachments_batch: {
    args: MessageArgs & { partIds: string[] }
    result: { attachments: { part_id: string; data_base64: string; size: number }[] }
  }
  imap_resolve_trash: { args: AccountArgs; result: string | null }
  imap_create_mailbox: { args: AccountArgs & { path: string }; result: null }
  imap_delete_mailbox: { args: AccountArgs & { path: string; recursive: boolean }; result: null }
  imap_rename_mailbox: { args: AccountArgs & { from: string; to: string }; result: null }
  imap_get_hierarchy_delimiter: { args: AccountArgs; result: string }

  // The CalDAV calendars of the standard accounts.
  caldav_get_calendars: { args: AccountArgs; result: CalendarInfo[] }
  caldav_get_events: {
    args: AccountArgs & { calendarId: string; from: string; to: string }
    result: CalendarEventRecord[]
  }
  caldav_create_event: {
    args: AccountArgs & { calendarId: string; event: CalendarEventRecord }
    result: string
  }
  caldav_update_event: {
    args: AccountArgs & { calendarId: string; uid: string; event: CalendarEventRecord }
    result: null
  }
  caldav_delete_event: {
    args: AccountArgs & { calendarId: string; uid: string; etag?: string }
    result: null
  }

  // The CardDAV address books of the standard accounts.
  carddav_get_addressbooks: { args: AccountArgs; result: NativeAddressBook[] }
  carddav_get_contacts: { args: BookArgs; result: NativeContact[] }
  carddav_create_contact: { args: BookArgs & { contact: OutgoingContact }; result: string }
  carddav_update_contact: {
    args: BookArgs & { uid: string; contact: OutgoingContact }
    result: null
  }
  carddav_delete_contact: { args: BookArgs & { uid: string }; result: null }
}

export type CommandName = keyof NativeCommands

/** The rest parameters of a call: none for a command without arguments, else its one object. */
export type CommandArgs<K extends CommandName> = NativeCommands[K]['args'] extends NoArgs
  ? []
  : [args: NativeCommands[K]['args']]

export type CommandResult<K extends CommandName> = NativeCommands[K]['result']
