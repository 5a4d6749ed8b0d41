// Server-side mail rules (`ruleList`, `ruleSet`, `ruleRemove`) of the type "mailIn". A rule is
// {name, priority, comment, conditions [{opCode, operator, value}], actions [{opCode, value}]};
// only the conditions and actions that ruleMail.mjs carries out are accepted, so a rule the server
// would not act on is refused rather than kept.
import { attributesOf, childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { accountOf } from './state.mjs'

const CONDITIONS = {
  'Current Date': ['greater than', 'less than'],
  'Human Generated': ['---'],
  From: ['in', 'not in'],
}
const ACTIONS = new Set(['Reply with', 'Forward to', "Remember 'From' in", 'Discard'])

function checkType(attrs) {
  if (attrs.type !== 'mailIn') throw new VexmoError(`unknown rule type: ${attrs.type ?? ''}`)
}

function condition(node) {
  const { opCode = '', operator = '' } = attributesOf(node)
  const value = textOf(node)
  if (!CONDITIONS[opCode]?.includes(operator))
    throw new VexmoError(`unsupported condition: ${opCode} ${operator}`)
  if (opCode === 'Current Date' && !/^\d{8}$/.test(value))
    throw new VexmoError(`not a date: ${value}`)
  return { opCode, operator, value }
}

function action(node) {
  const opCode = node.getAttribute('opCode') ?? ''
  if (!ACTIONS.has(opCode)) throw new VexmoError(`unsupported action: ${opCode}`)
  return { opCode, value: textOf(node) }
}

/** The comment, conditions and actions of a rule body, or null when the request has none. */
function ruleBody(element) {
  const nodes = childElements(element)
  if (nodes.length === 0) return null
  const body = { comment: '', conditions: [], actions: [] }
  for (const node of nodes) {
    if (node.tagName === 'comment') body.comment = textOf(node)
    else if (node.tagName === 'condition') body.conditions.push(condition(node))
    else if (node.tagName === 'action') body.actions.push(action(node))
    else throw new VexmoError(`unexpected element in rule: ${node.tagName}`)
  }
  return body
}

/** The user's rules in the order they run: higher priority first, then by name. */
export function rulesInOrder(account) {
  return [...account.rules].sort((a, b) => b.priority - a.priority || a.name.localeCompare(b.name))
}

register('ruleList', ({ world, id, user, attrs }) => {
  checkType(attrs)
  return rulesInOrder(accountOf(world, user))
    .map((r) =>
      el(
        'rule',
        { id, name: r.name, priority: String(r.priority), comment: r.comment || undefined },
        r.conditions
          .map((c) => el('condition', { opCode: c.opCode, operator: c.operator }, esc(c.value)))
          .join('') +
          r.actions.map((a) => el('action', { opCode: a.opCode }, esc(a.value))).join(''),
      ),
    )
    .join('')
})

register('ruleSet', ({ world, user, attrs, element }) => {
  checkType(attrs)
  if (!attrs.name) throw new VexmoError('a rule name is required')
  if (!/^\d+$/.test(attrs.priority ?? ''))
    throw new VexmoError(`bad priority: ${attrs.priority ?? ''}`)
  const body = ruleBody(element)
  const account = accountOf(world, user)
  const old = account.rules.find((r) => r.name === attrs.name)
  const rule = {
    name: attrs.name,
    priority: Number(attrs.priority),
    ...(body ?? {
      comment: old?.comment ?? '',
      conditions: old?.conditions ?? [],
      actions: old?.actions ?? [],
    }),
  }
  account.rules = account.rules.filter((r) => r !== old).concat(rule)
  return ''
})

register('ruleRemove', ({ world, user, attrs }) => {
  checkType(attrs)
  const account = accountOf(world, user)
  const before = account.rules.length
  account.rules = account.rules.filter((r) => r.name !== attrs.name)
  if (account.rules.length === before) throw new VexmoError(`rule not found: ${attrs.name ?? ''}`)
  return ''
})
