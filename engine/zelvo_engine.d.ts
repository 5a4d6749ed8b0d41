// zelvo_engine: the page's compiled core (zelvo_engine.js + zelvo_engine_bg.wasm).
//
// Loading: import zelvo_engine.js from the page's script directory, fetch zelvo_engine_bg.wasm
// from the same directory, and call the default export with the bytes:
//
//   const binding = await import(base + 'zelvo_engine.js');
//   const bytes = await (await fetch(base + 'zelvo_engine_bg.wasm')).arrayBuffer();
//   const engine = await binding.default({ wasmBinary: bytes });
//
// The module never fetches by itself: without `wasmBinary` the default export throws.
//
// Calling convention: every function takes and returns texts, numbers or booleans. Structured
// values are JSON texts; "null" means no result. A reader that cannot decode its input answers
// the JSON object {"_error": <the decoding failure>, "_preview": <the start of the input>}.
// Element objects are the protocol client's form: {_tagName, <attribute>: text, _text, _children}.
//
// Imports from the page: console.error (the engine's failure lines), Date.now, the secure random
// source crypto.getRandomValues, and thrown Errors (raised when the random source fails).

/** A JSON text. */
export type JsonText = string;

/** Options of the module factory. */
export interface ZelvoEngineOptions {
  /** The bytes of zelvo_engine_bg.wasm. */
  wasmBinary: ArrayBuffer | Uint8Array;
}

export interface ZelvoEngine {
  // ---- mail cache ------------------------------------------------------------------------
  /** Starts an empty cache for the user (replacing any cache). */
  cacheInit(user: string): boolean;
  /** Replaces the cache with an exported state; false (and a console line) when it does not decode. */
  cacheLoadFromJson(json: JsonText): boolean;
  /** {version: 2, username, folders: {name: {emails: {uid: EmailIndex}, meta}}, settings}. */
  cacheExportJson(): JsonText;
  /** Empties every folder. */
  cacheClearAll(): void;
  /** Drops the cache; later calls work on no cache until cacheInit or cacheLoadFromJson. */
  cacheShutdown(): void;
  /** Whether anything changed since the last cacheClearDirty (or load). */
  cacheIsDirty(): boolean;
  cacheClearDirty(): void;
  /** Drops one folder; true when it existed. */
  cacheClearFolder(folder: string): boolean;
  /** Stores message records (EmailIndex or summaries; missing fields are derived). */
  cacheEmails(folder: string, emails: JsonText): boolean;
  /** Stores the folderReport elements of a listing as cache entries; the number stored. */
  cacheIndexAndStore(items: JsonText, folder: string, user: string): number;
  /** The folder's entries, newest first (JSON list of EmailIndex). */
  cacheGetEmails(folder: string): JsonText;
  cacheGetEmailCount(folder: string): number;
  /** Replaces the flags of one cached message (JSON list of texts). */
  cacheUpdateFlags(folder: string, uid: string, flags: JsonText): boolean;
  cacheRemoveEmail(folder: string, uid: string): boolean;
  /** FolderMeta {uidValidity, messageCount, lastSync, syncID, clientID} or "null". */
  cacheGetFolderMeta(folder: string): JsonText;
  cacheSetFolderMeta(folder: string, meta: JsonText): boolean;
  /**
   * Options {query, folder, filters: {read, flagged, hasAttachment, labels, attachmentExtensions,
   * dateFrom, dateTo}, sortField: "date"|"subject"|"from"|"size", sortOrder: "desc"|"asc", limit,
   * offset}; answers {results, total}. The query is one text matched without regard to case.
   */
  cacheSearch(options: JsonText): JsonText;
  /** Each label once, sorted; folder "" for all folders. */
  cacheGetAllLabels(folder: string): JsonText;
  /** {folderCount, emailCount, indexedBodies, folders: {name: count}}. */
  cacheGetStats(): JsonText;
  /** Applies body and attachment keywords now (true) or when the uid is next stored (false). */
  cacheEnrichSearchContent(folder: string, uid: string, body: string, attachments: string): boolean;
  /** As cacheEnrichSearchContent, also recording the attachments' extensions (JSON list). */
  cacheEnrichAttachments(folder: string, uid: string, body: string, attachments: string, extensions: JsonText): boolean;

  // ---- message reading -------------------------------------------------------------------
  /** The EmailIndex of one folderReport element, or "null" without UID. */
  createEmailIndex(item: JsonText, folder: string, user: string): JsonText;
  createEmailIndexBatch(items: JsonText, folder: string, user: string): JsonText;
  /** Email {uid, folder, from, to, cc, bcc, toList, ccList, bccList, subject, date, size, flags, hasAttachment, read, flagged} or "null". */
  parseEmailSummary(item: JsonText, folder: string): JsonText;
  /** The summaries of a list, leaving out the elements without UID. */
  parseEmailSummaries(items: JsonText, folder: string): JsonText;
  /** The full message of a folderRead answer: bodies, attachments, headers, S/MIME findings, syncRequest, iCalendarRequest. */
  parseFullEmail(answer: JsonText, folder: string, uid: string): JsonText;
  /** {uid, mailbox, from, to, subject, date, size, flags, read, flagged, hasAttachment, labels}. */
  processResultMessage(message: JsonText): JsonText;
  /** The attachments of a message element. */
  parseSearchAttachments(message: JsonText): JsonText;
  /** The invitation of a text/calendar part (or a multipart holding one), or "null". */
  extractICalendarRequest(element: JsonText): JsonText;
  /** The flags without the removals ("-Seen"). */
  resolveFlags(flags: JsonText): JsonText;
  /** {name, email, phones: [{type, value}], website} from a signature. */
  parseEmailSignature(body: string, senderName: string, senderAddress: string): JsonText;
  htmlToText(html: string): string;

  // ---- threads ---------------------------------------------------------------------------
  /** ConversationThread list, newest first; a gap over 30 days starts a new thread. */
  buildThreads(emails: JsonText): JsonText;
  addEmailToThread(threads: JsonText, email: JsonText): JsonText;
  removeEmailFromThread(threads: JsonText, uid: string, folder: string): JsonText;
  normalizeSubject(subject: string): string;

  // ---- addresses -------------------------------------------------------------------------
  /** [{name, email}] of the entries with a usable address. */
  parseAddresses(text: string): JsonText;
  /** [{email, realName}]. */
  parseRecipients(text: string): JsonText;
  /** The entries of a list, split at commas outside double quotes. */
  splitAddresses(text: string): JsonText;

  // ---- composing -------------------------------------------------------------------------
  /** MIME text of {to, cc, bcc, subject, htmlBody, textBody} (Bcc never written); "" for bad input. */
  buildMimeMessage(message: JsonText, boundary: string): string;
  encodeQuotedPrintable(text: string): string;
  wrapLongLines(html: string, maxLength: number): string;
  /** {html, images: [{contentId, data, mimeType}]}. */
  extractInlineImages(html: string): JsonText;
  sanitizeFilename(name: string): string;

  // ---- folders and labels ----------------------------------------------------------------
  /** Mailboxes nested by "/" paths; sortOrder is a JSON list of paths listed first. */
  buildMailboxTree(mailboxes: JsonText, sortOrder: JsonText): JsonText;
  parseFavoritesXml(element: JsonText): JsonText;
  buildFavoritesXml(paths: JsonText): string;
  /** {flag: {color, title}}. */
  parseMessageTagsXml(element: JsonText): JsonText;
  buildMessageTagsXml(labels: JsonText): string;
  /** {"INBOX"=(#1069,#1117);} gives {"INBOX": [1069, 1117]}. */
  parseZQKDictionary(text: string): JsonText;

  // ---- rules -----------------------------------------------------------------------------
  parseRule(element: JsonText): JsonText;
  buildRuleXml(rule: JsonText): string;

  // ---- calendar and tasks ----------------------------------------------------------------
  parseCalendarEvents(elements: JsonText, session: string): JsonText;
  parseFullEvent(vevent: JsonText, session: string): JsonText;
  buildICalXml(event: JsonText): string;
  parseTasks(elements: JsonText, mailbox: string): JsonText;
  parseVtodo(vtodo: JsonText, mailbox: string, itemUid: string): JsonText;
  buildVTodoXml(task: JsonText): string;
  applyTaskChanges(icalendar: JsonText, task: JsonText): JsonText;
  deriveTaskStatus(percent: number): string;
  /** {frequency, interval, count, until, byDay, byMonthDay, byMonth, wkst, bySetPos} or "null". */
  parseRrule(rule: string): JsonText;
  buildRrule(recurrence: JsonText): string;

  // ---- contacts --------------------------------------------------------------------------
  parseContactEntries(elements: JsonText): JsonText;
  parseContactFromSearch(element: JsonText): JsonText;
  buildVCardXml(contact: JsonText): string;
  updateVCardWithFormData(card: JsonText, contact: JsonText): JsonText;
  serializeVCardToXml(card: JsonText): string;
  /** ["Name <address>", ...]. */
  extractGroupMembers(element: JsonText): JsonText;
  normalizePhone(phone: string): string;
  /** Rows of fields. */
  parseCsvText(csv: string): JsonText;

  // ---- rights and sharing ----------------------------------------------------------------
  parseRightsString(rights: string): string;
  formatRights(rights: string): string;
  hasRight(rights: string, right: string): boolean;
  canRead(rights: string): boolean;
  canWrite(rights: string): boolean;
  canDelete(rights: string): boolean;
  isAdmin(rights: string): boolean;
  getPresetFromRights(rights: string): string;
  getRightsFromPreset(preset: string): string;
  isSharedPath(path: string): boolean;
  getOwnerFromPath(path: string): string;
  buildPublicUrl(base: string, user: string, path: string, password: string): string;
  buildViewerUrl(base: string, user: string, path: string, password: string): string;
  buildUploadUrl(base: string, user: string, path: string, password: string): string;

  // ---- XML and dates ---------------------------------------------------------------------
  findNode(element: JsonText, tag: string): JsonText;
  serializeXmlNode(element: JsonText): string;
  escapeXml(text: string): string;
  normalizeColor(color: string): string;
  /** "20260118T201547" gives "2026-01-18T20:15:47"; a trailing "Z" is kept. */
  parseDate(text: string): string;
  /** {year, month, day, hour, min, sec}, with utc: true for a trailing "Z"; "null" when unreadable. */
  parseVEXMODate(text: string): JsonText;
  formatVEXMODate(year: number, month: number, day: number, hour: number, min: number, sec: number): string;

  // ---- one-time codes --------------------------------------------------------------------
  /** 16 base32 characters from the secure random source. */
  generateTotpSecret(): string;
  /** RFC 6238 (SHA-1, 30 s, 6 digits), accepting up to `window` steps around now (at most 10). */
  verifyTotpCode(secret: string, code: string, window: number): boolean;

  // ---- answer readers (JSON list of answer elements in, JSON record out) -----------------
  processACLList(answer: JsonText): JsonText;
  processBalance(answer: JsonText): JsonText;
  processCallHistory(answer: JsonText): JsonText;
  processCallStart(answer: JsonText): JsonText;
  processCliExecute(answer: JsonText): JsonText;
  processDatasetGet(answer: JsonText, key: string): JsonText;
  processDatasetList(answer: JsonText): JsonText;
  processDatasetSubsets(answer: JsonText): JsonText;
  processDirectoryBooks(answer: JsonText): JsonText;
  processFallbackEmail(answer: JsonText): JsonText;
  processFetchItemAttributes(answer: JsonText): JsonText;
  processFileAttrRead(answer: JsonText): JsonText;
  processFileAttributes(answer: JsonText): JsonText;
  processFileDirInfo(answer: JsonText): JsonText;
  processFileList(answer: JsonText): JsonText;
  processFileLock(answer: JsonText): JsonText;
  processFileRead(answer: JsonText): JsonText;
  processFolderReportItem(element: JsonText): JsonText;
  processFolderStatus(answer: JsonText): JsonText;
  processFolderSyncResponse(answer: JsonText): JsonText;
  processGetSummary(answer: JsonText): JsonText;
  processHttpCallResponse(answer: JsonText): JsonText;
  processListFiles(answer: JsonText): JsonText;
  processListKnownValues(answer: JsonText): JsonText;
  processMailboxACLList(answer: JsonText): JsonText;
  processMailboxAliasList(answer: JsonText): JsonText;
  processMailboxNames(answer: JsonText): JsonText;
  processMailboxSubList(answer: JsonText): JsonText;
  processMeetingActivate(answer: JsonText): JsonText;
  processMeetingCreate(answer: JsonText): JsonText;
  processMeetingFind(answer: JsonText): JsonText;
  processMucList(answer: JsonText): JsonText;
  processNoteFolders(answer: JsonText): JsonText;
  processNoteList(answer: JsonText): JsonText;
  processNoteUid(answer: JsonText): JsonText;
  processPrefsResponse(answer: JsonText): JsonText;
  processPresenceProbe(answer: JsonText): JsonText;
  processReadStatus(answer: JsonText): JsonText;
  processReadTime(answer: JsonText): JsonText;
  processRosterList(answer: JsonText): JsonText;
  processRpopList(answer: JsonText): JsonText;
  processRunScript(answer: JsonText): JsonText;
  processSMIMECert(answer: JsonText): JsonText;
  processSessionKnownValues(answer: JsonText): JsonText;
  processSessionReadStatus(answer: JsonText): JsonText;
  processSessionReadTime(answer: JsonText): JsonText;
  processSharedFolders(answer: JsonText): JsonText;
  processSkinFileList(answer: JsonText): JsonText;
  processSkinFileRead(answer: JsonText): JsonText;
  processTotpSetup(answer: JsonText): JsonText;
  processTwoFactorInfo(answer: JsonText): JsonText;
  processVerifyIdentity(answer: JsonText): JsonText;
  processWhoAmI(answer: JsonText): JsonText;

  // ---- version ---------------------------------------------------------------------------
  engineVersion(): string;
}

/** Creates the engine from the bytes of zelvo_engine_bg.wasm. */
export default function createZelvoEngine(options: ZelvoEngineOptions): Promise<ZelvoEngine>;
