// The readers of the protocol's answers: each takes the answer's elements and gives the record
// its request stands for. The caller names the record's type; a reader that cannot decode its
// input answers {_error, _preview} instead.
import { fromJson, toJson } from './json'
import { engine, type ZelvoEngine } from './loader'
import type { EngineElement, JsonRecord } from './types'

type AnswerReader = {
  [K in keyof ZelvoEngine]: ZelvoEngine[K] extends (answer: string) => string ? K : never
}[keyof ZelvoEngine]

const reader =
  (name: AnswerReader) =>
  <T = JsonRecord>(answer: EngineElement[]): T =>
    fromJson<T>(engine()[name](toJson(answer)))

export const processACLList = reader('processACLList')
export const processBalance = reader('processBalance')
export const processCallHistory = reader('processCallHistory')
export const processCallStart = reader('processCallStart')
export const processCliExecute = reader('processCliExecute')
export const processDatasetList = reader('processDatasetList')
export const processDatasetSubsets = reader('processDatasetSubsets')
export const processDirectoryBooks = reader('processDirectoryBooks')
export const processFallbackEmail = reader('processFallbackEmail')
export const processFetchItemAttributes = reader('processFetchItemAttributes')
export const processFileAttrRead = reader('processFileAttrRead')
export const processFileAttributes = reader('processFileAttributes')
export const processFileDirInfo = reader('processFileDirInfo')
export const processFileList = reader('processFileList')
export const processFileLock = reader('processFileLock')
export const processFileRead = reader('processFileRead')
export const processFolderStatus = reader('processFolderStatus')
export const processFolderSyncResponse = reader('processFolderSyncResponse')
export const processGetSummary = reader('processGetSummary')
export const processHttpCallResponse = reader('processHttpCallResponse')
export const processListFiles = reader('processListFiles')
export const processListKnownValues = reader('processListKnownValues')
export const processMailboxACLList = reader('processMailboxACLList')
export const processMailboxAliasList = reader('processMailboxAliasList')
export const processMailboxNames = reader('processMailboxNames')
export const processMailboxSubList = reader('processMailboxSubList')
export const processMeetingActivate = reader('processMeetingActivate')
export const processMeetingCreate = reader('processMeetingCreate')
export const processMeetingFind = reader('processMeetingFind')
export const processMucList = reader('processMucList')
export const processNoteFolders = reader('processNoteFolders')
export const processNoteList = reader('processNoteList')
export const processNoteUid = reader('processNoteUid')
export const processPrefsResponse = reader('processPrefsResponse')
export const processPresenceProbe = reader('processPresenceProbe')
export const processReadStatus = reader('processReadStatus')
export const processReadTime = reader('processReadTime')
export const processRosterList = reader('processRosterList')
export const processRpopList = reader('processRpopList')
export const processRunScript = reader('processRunScript')
export const processSMIMECert = reader('processSMIMECert')
export const processSessionKnownValues = reader('processSessionKnownValues')
export const processSessionReadStatus = reader('processSessionReadStatus')
export const processSessionReadTime = reader('processSessionReadTime')
export const processSharedFolders = reader('processSharedFolders')
export const processSkinFileList = reader('processSkinFileList')
export const processSkinFileRead = reader('processSkinFileRead')
export const processTotpSetup = reader('processTotpSetup')
export const processTwoFactorInfo = reader('processTwoFactorInfo')
export const processVerifyIdentity = reader('processVerifyIdentity')
export const processWhoAmI = reader('processWhoAmI')

export const processDatasetGet = <T = JsonRecord>(answer: EngineElement[], key: string): T =>
  fromJson<T>(engine().processDatasetGet(toJson(answer), key))
export const processFolderReportItem = <T = JsonRecord>(element: EngineElement): T =>
  fromJson<T>(engine().processFolderReportItem(toJson(element)))
