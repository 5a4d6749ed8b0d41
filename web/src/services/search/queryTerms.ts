// Turning a typed search text into full-text words, and the mailbox condition of mail queries.
const OPERATORS = new Set(['AND', 'OR', 'NOT', 'NEAR'])

/** The words of `text` without the full-text syntax characters and the query operators. */
export function queryTerms(text: string): string[] {
  return text
    .replace(/["*():]/g, ' ')
    .split(/\s+/)
    .filter((w) => w !== '' && !OPERATORS.has(w.toUpperCase()))
}

export interface SqlCondition {
  sql: string
  params: string[]
}

/** The condition limiting rows to `mailboxes`, or none when every mailbox is meant. */
export function mailboxCondition(mailboxes: readonly string[] | undefined): SqlCondition | null {
  if (!mailboxes || mailboxes.length === 0 || mailboxes.includes('$AllMail')) return null
  return { sql: `mailbox IN (${mailboxes.map(() => '?').join(', ')})`, params: [...mailboxes] }
}
