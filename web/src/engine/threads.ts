// Conversation threads of message summaries.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { ConversationThread, Email } from './types'

export const buildThreads = (emails: Email[]): ConversationThread[] =>
  fromJson(engine().buildThreads(toJson(emails)))
export const addEmailToThread = (
  threads: ConversationThread[],
  email: Email,
): ConversationThread[] => fromJson(engine().addEmailToThread(toJson(threads), toJson(email)))
export const removeEmailFromThread = (
  threads: ConversationThread[],
  uid: string,
  folder: string,
): ConversationThread[] => fromJson(engine().removeEmailFromThread(toJson(threads), uid, folder))
export const normalizeSubject = (subject: string): string => engine().normalizeSubject(subject)
