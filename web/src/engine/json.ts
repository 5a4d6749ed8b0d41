// The engine takes structured values as JSON texts and answers JSON texts ("null" for no result).
export const toJson = (value: unknown): string => JSON.stringify(value)

export const fromJson = <T>(text: string): T => JSON.parse(text) as T

/** True for the object a reader answers when it cannot decode its input. */
export function isReaderError(value: unknown): value is { _error: string; _preview: string } {
  return typeof value === 'object' && value !== null && '_error' in value
}
