// The native cache-file commands answered in memory, for tests that mock '@/bridge/native'.
export const files = new Map<string, string>()
export const writes: string[] = []
export const reads: string[] = []

export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (cmd === 'get_cache_file_path') return `/cache/${String(args.username)}_cache.json`
  if (cmd === 'read_cache_file') {
    reads.push(String(args.filePath))
    return files.get(String(args.filePath)) ?? ''
  }
  if (cmd === 'write_cache_file') {
    files.set(String(args.filePath), String(args.content))
    writes.push(String(args.filePath))
    return true
  }
  throw new Error(`unexpected command ${cmd}`)
}
