// The native cache files: one JSON document per user in the program's cache folder.
import { invoke } from './native'

/** The path of the cache file of `username`. */
export const cacheFilePath = (username: string) => invoke('get_cache_file_path', { username })

/** The file's text; empty when it does not exist. */
export const readCacheFile = (filePath: string) => invoke('read_cache_file', { filePath })

export async function writeCacheFile(filePath: string, content: string): Promise<void> {
  await invoke('write_cache_file', { filePath, content })
}
