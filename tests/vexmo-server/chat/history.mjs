// The seeded chat history: a long conversation of 10,000 lines in several scripts, a few lines
// longer than the page's 4000-byte reading chunk, a group chat whose received lines name their
// sender, a task chat, and "delayed.log". `end` is the time of each log's last line.
import { DELAYED, imLogs, logLine } from './logs.mjs'

const LONG_CHAT_LINES = 10000
const GROUP_CHAT = 'chatgroup-4711'
const TASK_CHAT = 'uniqtask-planning'

const PHRASES = [
  'Guten Morgen! Schon Kaffee gehabt? ☕',
  'Das Meeting ist um 14:00 in Raum Ü3',
  '日本語のテキストも大丈夫です',
  'Ça marche, à tout à l’heure',
  'Привет, как дела?',
  'Done 👍 — pushed the fix',
  '"Quoted, as the server writes some texts"',
  'Tabs\tinside\tthe text stay',
  'Ελληνικά: καλημέρα',
  'ok',
]

/** The text of line n (from 1) of the long conversation: its number, then a phrase. */
function longChatText(n) {
  const phrase = PHRASES[(n - 1) % PHRASES.length]
  return phrase.startsWith('"') ? `"${n}: ${phrase.slice(1)}` : `${n}: ${phrase}`
}

function conversation(lines, end, step) {
  return lines
    .map(([incoming, text], i) => logLine(end - (lines.length - 1 - i) * step, incoming, text))
    .join('')
}

/** Writes the seeded logs of `user` (talking to `peer`, `third` in the group chat) and, for
 * `peer`, the other side of the long conversation. */
export function seedHistory(chat, { user, userAddress, peer, peerAddress, third }, end) {
  const minute = 60000
  const long = Array.from({ length: LONG_CHAT_LINES }, (_, i) => [i % 3 !== 0, longChatText(i + 1)])
  imLogs(chat, user).put(`${peerAddress}.log`, conversation(long, end, minute), end)
  imLogs(chat, peer).put(
    `${userAddress}.log`,
    conversation(
      long.map(([incoming, text]) => [!incoming, text]),
      end,
      minute,
    ),
    end,
  )

  const longLines = [
    [true, 'Here comes the long one'],
    [true, `${'Ä'.repeat(3000)} end of a 6000-byte line`],
    [false, 'Received, thanks'],
    [true, `${'lorem ipsum '.repeat(750)}end of a 9000-byte line`],
    [false, 'That was long'],
  ]
  const earlier = end - 3600000
  imLogs(chat, user).put(`${third}.log`, conversation(longLines, earlier, minute), earlier)

  const group = [
    [true, `<${peerAddress}>Hello everyone`],
    [true, `<${third}>Hi! Agenda is in the shared folder`],
    [false, 'Thanks, reading it now'],
    [true, `<${peerAddress}>"See you at ten"`],
  ]
  const yesterday = end - 86400000
  imLogs(chat, user).put(`${GROUP_CHAT}.log`, conversation(group, yesterday, minute), yesterday)

  const task = [
    [true, `<${third}>Task created: plan the offsite`],
    [false, 'I will book the rooms'],
  ]
  const lastWeek = end - 3 * 86400000
  imLogs(chat, user).put(`${TASK_CHAT}.log`, conversation(task, lastWeek, minute), lastWeek)

  const delayed = [[true, `<${peerAddress}>Are you there? (sent while you were away)`]]
  const twoDaysAgo = end - 2 * 86400000
  imLogs(chat, user).put(DELAYED, conversation(delayed, twoDaysAgo, minute), twoDaysAgo)
}
