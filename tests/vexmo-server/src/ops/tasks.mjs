// Helper tasks: programs started on the server that report through `taskCreated` / `taskEvent`.
// Each area adds its programs to `programs`: start(task, param) runs after the answer;
// available(world), when given, false makes taskStart refuse the program.
import { child, el, textOf } from '../xml.mjs'
import { register, VexmoError } from './registry.mjs'

export const programs = new Map()

const tasks = new Map()

register('taskStart', ({ id, world, session, attrs, element }) => {
  const program = programs.get(attrs.programName)
  if (!program || program.available?.(world) === false)
    throw new VexmoError(`unknown program: ${attrs.programName ?? ''}`)
  const text = textOf(child(element, 'param'))
  let param = null
  try {
    param = text ? JSON.parse(text) : null
  } catch {
    throw new VexmoError('param is not JSON')
  }
  session.taskCounter += 1
  const task = {
    ref: `${session.id}-t${session.taskCounter}`,
    program: attrs.programName,
    session,
    world,
  }
  tasks.set(task.ref, { task, program })
  setImmediate(() => program.start(task, param))
  return el('taskStart', { id, taskRef: task.ref })
})

register('taskSendEvent', ({ attrs }) => {
  const entry = tasks.get(attrs.taskRef)
  if (!entry) throw new VexmoError('no such task')
  entry.program.onEvent?.(entry.task, attrs.eventName)
  return ''
})

register('taskKill', ({ attrs }) => {
  const entry = tasks.get(attrs.taskRef)
  if (!entry) throw new VexmoError('no such task')
  tasks.delete(attrs.taskRef)
  entry.program.onKill?.(entry.task)
  return ''
})
