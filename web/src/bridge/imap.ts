// One wrapper per native IMAP command. Outside the desktop host every wrapper rejects with
// "Not running in Ostrane": there is no other service that could carry account passwords.
import { host } from './host'
import { invoke } from './native'
import type { AccountConfig, OutgoingMessage } from './imapTypes'

export type * from './imapTypes'

const standard = (config: Partial<AccountConfig>) => ({ ...config, account_type: 'standard' })

const SEND_DEFAULTS = {
  bcc: [],
  attachments: [],
  save_to_sent: true,
  sign_message: false,
  encrypt_message: false,
}

export const listAccounts = () => invoke('imap_list_accounts')
export const addAccount = (config: Partial<AccountConfig>) =>
  invoke('imap_add_account', { config: standard(config) })
export const updateAccount = (accountId: string, config: Partial<AccountConfig>) =>
  invoke('imap_update_account', { accountId, config: standard(config) })
export const removeAccount = (accountId: string) => invoke('imap_remove_account', { accountId })
export const getMailboxes = (accountId: string) => invoke('imap_list_mailboxes', { accountId })
export const getMessages = (accountId: string, mailbox: string, limit = 999999) =>
  invoke('imap_list_messages', { accountId, mailbox, limit })
export const getMessage = (accountId: string, mailbox: string, uid: string) =>
  invoke('imap_get_message', { accountId, mailbox, uid })
export const moveMessage = (accountId: string, mailbox: string, uid: string, target: string) =>
  invoke('imap_move_message', { accountId, mailbox, uid, target })
export const moveMessagesBatch = (
  accountId: string,
  mailbox: string,
  uids: string[],
  target: string,
) => invoke('imap_move_messages_batch', { accountId, mailbox, uids, target })
export const copyMessagesBatch = (
  accountId: string,
  mailbox: string,
  uids: string[],
  target: string,
) => invoke('imap_copy_messages_batch', { accountId, mailbox, uids, target })
export const deleteMessage = (accountId: string, mailbox: string, uid: string) =>
  invoke('imap_delete_message', { accountId, mailbox, uid })
export const deleteMessagesBatch = (accountId: string, mailbox: string, uids: string[]) =>
  invoke('imap_delete_messages_batch', { accountId, mailbox, uids })
/** `flags` is the message's full new flag set. */
export const setFlags = (accountId: string, mailbox: string, uid: string, flags: string[]) =>
  invoke('imap_set_flags', { accountId, mailbox, uid, flags })
/** `flags` is the full new flag set of every message named. */
export const setFlagsBatch = (
  accountId: string,
  mailbox: string,
  uids: string[],
  flags: string[],
) => invoke('imap_set_flags_batch', { accountId, mailbox, uids, flags })
export const searchMessages = (accountId: string, q: string, mailbox?: string, field?: string) =>
  invoke('imap_search_messages', {
    accountId,
    q,
    field: field ?? null,
    mailbox: mailbox ?? null,
  })
export const sendMessage = (accountId: string, msg: OutgoingMessage) =>
  invoke('imap_send_message', { accountId, msg: { ...SEND_DEFAULTS, ...msg } })
export const saveDraft = (accountId: string, msg: OutgoingMessage, replaceUid?: string | null) =>
  invoke('imap_save_draft', {
    accountId,
    msg: { ...SEND_DEFAULTS, save_to_sent: false, ...msg },
    replaceUid: replaceUid ?? null,
  })
export const appendMessage = (
  accountId: string,
  mailbox: string,
  rawRfc822Base64: string,
  flags?: string[],
) => invoke('imap_append_message', { accountId, mailbox, rawRfc822Base64, flags: flags ?? [] })
export const appendMessageEphemeral = (
  host: string,
  port: number,
  username: string,
  password: string,
  mailbox: string,
  rawRfc822Base64: string,
  flags?: string[],
) =>
  invoke('imap_append_ephemeral', {
    host,
    port,
    username,
    password,
    mailbox,
    rawRfc822Base64,
    flags: flags ?? [],
  })
export const getAttachmentBase64 = (
  accountId: string,
  mailbox: string,
  uid: string,
  partId: string,
) =>
  invoke('imap_get_attachment', {
    accountId,
    mailbox,
    uid,
    partId,
  })
export const getAttachmentsBatch = (
  accountId: string,
  mailbox: string,
  uid: string,
  partIds: string[],
) => invoke('imap_get_attachments_batch', { accountId, mailbox, uid, partIds })
export const resolveTrashFolder = (accountId: string) => invoke('imap_resolve_trash', { accountId })
export const createMailbox = (accountId: string, path: string) =>
  invoke('imap_create_mailbox', { accountId, path })
export const deleteMailbox = (accountId: string, path: string, recursive = false) =>
  invoke('imap_delete_mailbox', { accountId, path, recursive })
export const renameMailbox = (accountId: string, from: string, to: string) =>
  invoke('imap_rename_mailbox', { accountId, from, to })
export const getHierarchyDelimiter = (accountId: string) =>
  invoke('imap_get_hierarchy_delimiter', { accountId })
/** Whether the native side answers: only inside the host. */
export const isBridgeRunning = async (): Promise<boolean> => host().native
