// Subjects of replies and forwards.

export function replySubject(subject: string, prefix: string): string {
  const s = subject.trim()
  return s.toLowerCase().startsWith(prefix.toLowerCase()) ? s : `${prefix} ${s}`
}

export function forwardSubject(subject: string, prefix: string): string {
  let s = subject.trim()
  if (!/^fwd:/i.test(s)) s = `Fwd: ${s}`
  return s.toLowerCase().startsWith(prefix.toLowerCase()) ? s : `${prefix} ${s}`
}
