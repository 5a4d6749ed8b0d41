// Every function the engine exports to the page, under the page's names. Texts in and out; JSON
// texts for structures, "null" for no result, and {"_error", "_preview"} from a reader that cannot
// decode its input. The WebAssembly bindings and the native tests both take this list from
// export_list.h.
#pragma once

#include <string>

namespace zelvo::engine::exports {

using Text = std::string;
using In = const std::string&;

// mail cache
bool cacheInit(In user);
// The cache functions take no handle, so calls made by different parts of the page all work on the
// same cache state, and a change made through one call is there for the next caller.
bool cacheLoadFromJson(In json);
Text cacheExportJson();
void cacheClearAll();
void cacheShutdown();
bool cacheIsDirty();
void cacheClearDirty();
bool cacheClearFolder(In folder);
bool cacheEmails(In folder, In emails);
// Folder comes before user here, as it does in createEmailIndex. All parameters have the same
// type, so the compiler accepts swapped arguments without complaint.
int cacheIndexAndStore(In items, In folder, In user);
Text cacheGetEmails(In folder);
// Gives the number alone, so a caller that needs no more than a count does not have to take the
// emails as one JSON text and decode it.
int cacheGetEmailCount(In folder);
bool cacheUpdateFlags(In folder, In uid, In flags);
bool cacheRemoveEmail(In folder, In uid);
Text cacheGetFolderMeta(In folder);
bool cacheSetFolderMeta(In folder, In meta);
// All criteria arrive in one text, so another search option needs no change to this signature.
Text cacheSearch(In options);
Text cacheGetAllLabels(In folder);
Text cacheGetStats();
bool cacheEnrichSearchContent(In folder, In uid, In body, In attachments);
// Five texts in a row share one type, and the first four match cacheEnrichSearchContent. Keep that
// order when adding a parameter, as nothing but the position tells them apart.
bool cacheEnrichAttachments(In folder, In uid, In body, In attachments, In extensions);

// message reading
Text createEmailIndex(In item, In folder, In user);
Text createEmailIndexBatch(In items, In folder, In user);
Text parseEmailSummary(In item, In folder);
Text parseEmailSummaries(In items, In folder);
// The answer comes first, then folder, then uid. The cache functions use the same folder and uid
// order, but removeEmailFromThread reverses it.
Text parseFullEmail(In answer, In folder, In uid);
Text processResultMessage(In message);
Text parseSearchAttachments(In message);
Text extractICalendarRequest(In element);
Text resolveFlags(In flags);
Text parseEmailSignature(In body, In senderName, In senderAddress);
Text htmlToText(In html);

// threads
Text buildThreads(In emails);
// The thread list is passed as a const text and cannot be updated in place. The caller has to
// carry on with the returned text, or the added message is lost to later calls.
Text addEmailToThread(In threads, In email);
// Here uid stands before folder, as in remove_from_threads but the reverse of cacheRemoveEmail.
// Swapped arguments still compile.
Text removeEmailFromThread(In threads, In uid, In folder);
Text normalizeSubject(In subject);

// addresses
Text parseAddresses(In text);
Text parseRecipients(In text);
Text splitAddresses(In text);

// composing
Text buildMimeMessage(In message, In boundary);
Text encodeQuotedPrintable(In text);
// A double can hold a fraction, a negative value or NaN, so the limit needs a check before it is
// converted to an integer length.
Text wrapLongLines(In html, double maxLength);
Text extractInlineImages(In html);
Text sanitizeFilename(In name);

// folders and labels
Text buildMailboxTree(In mailboxes, In sortOrder);
Text parseFavoritesXml(In element);
Text buildFavoritesXml(In paths);
Text parseMessageTagsXml(In element);
Text buildMessageTagsXml(In labels);
Text parseZQKDictionary(In text);

// rules
Text parseRule(In element);
Text buildRuleXml(In rule);

// calendar and tasks
Text parseCalendarEvents(In elements, In session);
Text parseFullEvent(In vevent, In session);
Text buildICalXml(In event);
Text parseTasks(In elements, In mailbox);
Text parseVtodo(In vtodo, In mailbox, In itemUid);
Text buildVTodoXml(In task);
// Receives the present calendar text as well as the task. buildVTodoXml is given the task alone,
// so it has no older entry from which to keep properties the task does not mention.
Text applyTaskChanges(In icalendar, In task);
Text deriveTaskStatus(double percent);
Text parseRrule(In rule);
Text buildRrule(In recurrence);

// contacts
Text parseContactEntries(In elements);
Text parseContactFromSearch(In element);
Text buildVCardXml(In contact);
// Takes the existing card next to the form data, whereas buildVCardXml sees the contact alone and
// has no earlier card to draw on.
Text updateVCardWithFormData(In card, In contact);
Text serializeVCardToXml(In card);
Text extractGroupMembers(In element);
Text normalizePhone(In phone);
Text parseCsvText(In csv);

// rights and sharing
Text parseRightsString(In rights);
Text formatRights(In rights);
// The first text is the set of rights held, the second the right being asked about. The order
// matters, though both have the same type.
bool hasRight(In rights, In right);
// This check and the ones after it for writing, deleting and administration are given a rights
// text but no path or user, so the caller must first find the rights that apply.
bool canRead(In rights);
bool canWrite(In rights);
bool canDelete(In rights);
bool isAdmin(In rights);
Text getPresetFromRights(In rights);
Text getRightsFromPreset(In preset);
bool isSharedPath(In path);
Text getOwnerFromPath(In path);
// There is no default for the password and a reference cannot be null, so callers pass a text for
// it in every case. The viewer and upload builders take the same four parameters in the same
// order.
Text buildPublicUrl(In base, In user, In path, In password);
Text buildViewerUrl(In base, In user, In path, In password);
Text buildUploadUrl(In base, In user, In path, In password);

// XML and dates
Text findNode(In element, In tag);
Text serializeXmlNode(In element);
Text escapeXml(In text);
Text normalizeColor(In color);
Text parseDate(In text);
Text parseVEXMODate(In text);
// Six doubles in a row, from the largest unit to the smallest. Swapped arguments compile and
// simply give another date.
Text formatVEXMODate(double year, double month, double day, double hour, double minute,
                     double second);

// one-time codes
Text generateTotpSecret();
// The result is a plain yes or no, with no room for the reason a code was turned down.
bool verifyTotpCode(In secret, In code, double window);

// answer readers
Text processACLList(In answer);
Text processBalance(In answer);
Text processCallHistory(In answer);
Text processCallStart(In answer);
Text processCliExecute(In answer);
// The one reader in this group with a second parameter: the answer comes first, then the key.
Text processDatasetGet(In answer, In key);
Text processDatasetList(In answer);
Text processDatasetSubsets(In answer);
Text processDirectoryBooks(In answer);
Text processFallbackEmail(In answer);
Text processFetchItemAttributes(In answer);
Text processFileAttrRead(In answer);
Text processFileAttributes(In answer);
Text processFileDirInfo(In answer);
Text processFileList(In answer);
Text processFileLock(In answer);
Text processFileRead(In answer);
Text processFolderReportItem(In element);
Text processFolderStatus(In answer);
Text processFolderSyncResponse(In answer);
Text processGetSummary(In answer);
Text processHttpCallResponse(In answer);
Text processListFiles(In answer);
Text processListKnownValues(In answer);
Text processMailboxACLList(In answer);
Text processMailboxAliasList(In answer);
Text processMailboxNames(In answer);
Text processMailboxSubList(In answer);
Text processMeetingActivate(In answer);
Text processMeetingCreate(In answer);
Text processMeetingFind(In answer);
Text processMucList(In answer);
Text processNoteFolders(In answer);
Text processNoteList(In answer);
Text processNoteUid(In answer);
Text processPrefsResponse(In answer);
Text processPresenceProbe(In answer);
Text processReadStatus(In answer);
Text processReadTime(In answer);
Text processRosterList(In answer);
Text processRpopList(In answer);
Text processRunScript(In answer);
Text processSMIMECert(In answer);
Text processSessionKnownValues(In answer);
Text processSessionReadStatus(In answer);
Text processSessionReadTime(In answer);
Text processSharedFolders(In answer);
Text processSkinFileList(In answer);
Text processSkinFileRead(In answer);
Text processTotpSetup(In answer);
Text processTwoFactorInfo(In answer);
Text processVerifyIdentity(In answer);
Text processWhoAmI(In answer);

// version
Text engineVersion();

}  // namespace zelvo::engine::exports
