// The engine as the page calls it: loading, and every function of the engine with structured
// values passed and answered as JavaScript values instead of JSON texts.
import { engine } from './loader'

export { initEngine, isEngineReady } from './loader'
export * from './mailCache'
export * from './messages'
export * from './threads'
export * from './addresses'
export * from './composing'
export * from './folders'
export * from './rules'
export * from './calendar'
export * from './contacts'
export * from './rights'
export * from './xmlDates'
export * from './oneTimeCodes'
export * from './readers'
export type * from './types'

export const engineVersion = (): string => engine().engineVersion()
