// The helper task "multimailboxsearch": it counts matches per mailbox, reports when finished and
// streams the result messages once the page asks for them with "getSearchResult".
import { el, esc } from '../src/xml.mjs'
import { compactDate } from '../mail/store.mjs'
import { queryMailboxes, queryTest } from './matching.mjs'
import { searchSettings } from './settings.mjs'

function send(task, payload) {
  if (task.killed) return
  task.session.push(
    el(
      'taskEvent',
      { taskRef: task.ref, eventName: 'reportSearchResult' },
      esc(JSON.stringify(payload)),
    ),
  )
}

// Each event after the one before, `delayMs` apart; a kill stops the rest.
function schedule(task, payloads) {
  const { delayMs } = task.settings
  let at = 0
  for (const payload of payloads) {
    const timer = setTimeout(() => send(task, payload), at)
    task.timers.push(timer)
    at += delayMs
  }
}

function resultMessage(path, message) {
  const f = message.fields
  return {
    UID: String(message.uid),
    mailbox: path,
    From: f.from,
    To: f.to,
    Cc: f.cc,
    Subject: f.subject,
    Date: compactDate(message.date),
    Size: String(message.size),
    FLAGS: message.flags.join(','),
    'Content-Type': f.contentType,
  }
}

export const multiMailboxSearch = {
  start(task, param) {
    task.settings = { ...searchSettings(task.world) }
    task.timers = []
    task.session.push(el('taskCreated', { taskRef: task.ref, programName: task.program }))
    const query = param?.query ?? {}
    const test = queryTest(query)
    task.results = []
    const events = []
    for (const { path, mailbox } of queryMailboxes(task.world, task.session.user, query.mailbox)) {
      const found = [...mailbox.messages.values()].filter(test).sort((a, b) => b.date - a.date)
      if (found.length > 0) events.push({ mailbox: path, count: found.length })
      events.push({ nextMailbox: path })
      task.results.push(...found.map((m) => resultMessage(path, m)))
    }
    if (!task.settings.stall) events.push({ finished: true, resultsCount: task.results.length })
    schedule(task, events)
  },
  onEvent(task, eventName) {
    if (eventName !== 'getSearchResult') return
    const { batch, duplicates } = task.settings
    const payloads = []
    for (let i = 0; i < task.results.length; i += batch) {
      const data = task.results.slice(i, i + batch)
      if (duplicates && i > 0) data.unshift(task.results[i - 1])
      payloads.push({ data, bottom: i + batch >= task.results.length })
    }
    schedule(task, payloads)
  },
  onKill(task) {
    task.killed = true
    for (const timer of task.timers ?? []) clearTimeout(timer)
  },
}
