// The native console log: the page's console lines in a file of the program's data folder.
import { invoke } from './native'

export async function appendConsoleLine(line: string): Promise<void> {
  await invoke('console_log_append', { line })
}
