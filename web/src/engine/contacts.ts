// Contacts, vCards, groups, phone numbers and CSV imports.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { Contact, EngineElement, JsonRecord } from './types'

export const parseContactEntries = (elements: EngineElement[]): JsonRecord[] =>
  fromJson(engine().parseContactEntries(toJson(elements)))
export const parseContactFromSearch = (element: EngineElement): Contact =>
  fromJson(engine().parseContactFromSearch(toJson(element)))
export const buildVCardXml = (contact: Contact): string => engine().buildVCardXml(toJson(contact))
export const updateVCardWithFormData = (card: EngineElement, contact: Contact): EngineElement =>
  fromJson(engine().updateVCardWithFormData(toJson(card), toJson(contact)))
export const serializeVCardToXml = (card: EngineElement): string =>
  engine().serializeVCardToXml(toJson(card))
export const extractGroupMembers = (element: EngineElement): string[] =>
  fromJson(engine().extractGroupMembers(toJson(element)))
export const normalizePhone = (phone: string): string => engine().normalizePhone(phone)
export const parseCsvText = (csv: string): string[][] => fromJson(engine().parseCsvText(csv))
