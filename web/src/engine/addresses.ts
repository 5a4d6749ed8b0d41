// Address lists of message headers.
import { fromJson } from './json'
import { engine } from './loader'
import type { AddressEntry, Recipient } from './types'

export const parseAddresses = (text: string): AddressEntry[] =>
  fromJson(engine().parseAddresses(text))
export const parseRecipients = (text: string): Recipient[] =>
  fromJson(engine().parseRecipients(text))
export const splitAddresses = (text: string): string[] => fromJson(engine().splitAddresses(text))
