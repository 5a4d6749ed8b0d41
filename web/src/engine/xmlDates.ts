// Elements, XML texts, colours and the protocol's dates.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { EngineElement, VexmoDate } from './types'

export const findNode = (element: EngineElement, tag: string): EngineElement | null =>
  fromJson(engine().findNode(toJson(element), tag))
export const serializeXmlNode = (element: EngineElement): string =>
  engine().serializeXmlNode(toJson(element))
export const escapeXml = (text: string): string => engine().escapeXml(text)
export const normalizeColor = (color: string): string => engine().normalizeColor(color)
export const parseDate = (text: string): string => engine().parseDate(text)
export const parseVEXMODate = (text: string): VexmoDate | null =>
  fromJson(engine().parseVEXMODate(text))
export const formatVEXMODate = (
  year: number,
  month: number,
  day: number,
  hour: number,
  min: number,
  sec: number,
): string => engine().formatVEXMODate(year, month, day, hour, min, sec)
