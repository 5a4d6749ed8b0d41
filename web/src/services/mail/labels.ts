// Message labels: the five built-ins and the user's own, stored as the preference "MessageTags".
import {
  buildMessageTagsXml,
  parseMessageTagsXml,
  type EditableLabel,
  type EngineElement,
} from '@/engine/facade'
import type { ElementObject } from '@/protocol/client'
import { request } from './wire'
import { messageOf } from '@/bridge/failure'

export const BUILT_IN_LABELS: readonly EditableLabel[] = [
  { flag: '$Label1', title: 'Important', color: '#DC2626', editable: false },
  { flag: '$Label2', title: 'Work', color: '#EA580C', editable: false },
  { flag: '$Label3', title: 'Personal', color: '#16A34A', editable: false },
  { flag: '$Label4', title: 'To Do', color: '#2563EB', editable: false },
  { flag: '$Label5', title: 'Later', color: '#7C3AED', editable: false },
]

export const LABEL_BACKGROUNDS: Readonly<Record<string, string>> = {
  $Label1: '#FEE2E2',
  $Label2: '#FFEDD5',
  $Label3: '#DCFCE7',
  $Label4: '#DBEAFE',
  $Label5: '#EDE9FE',
}

export const LABEL_PALETTE: readonly { name: string; color: string }[] = [
  { name: 'Red', color: '#DC2626' },
  { name: 'Orange', color: '#EA580C' },
  { name: 'Yellow', color: '#CA8A04' },
  { name: 'Green', color: '#16A34A' },
  { name: 'Teal', color: '#0D9488' },
  { name: 'Blue', color: '#2563EB' },
  { name: 'Indigo', color: '#4F46E5' },
  { name: 'Purple', color: '#7C3AED' },
  { name: 'Pink', color: '#DB2777' },
  { name: 'Gray', color: '#4B5563' },
]

/** The colour a shown label takes as its background: the colour with alpha "20". */
export const labelBackground = (color: string): string => `${color}20`

let labels: EditableLabel[] = BUILT_IN_LABELS.map((l) => ({ ...l }))
let saving: Promise<void> = Promise.resolve()

function tagsNode(answer: ElementObject[]): ElementObject | null {
  for (const e of answer) {
    if (e._tagName === 'MessageTags') return e
    if (e._tagName === 'prefs' && e._children) {
      const inner = e._children.find((c) => c._tagName === 'MessageTags')
      if (inner) return inner
      if (e._children.some((c) => c._tagName === 'subKey')) return { ...e, _tagName: 'MessageTags' }
    }
  }
  return null
}

export async function loadLabels(): Promise<EditableLabel[]> {
  try {
    const node = tagsNode(await request('prefsRead', { name: 'MessageTags' }))
    const stored = node ? parseMessageTagsXml(node as EngineElement) : {}
    const builtIns = BUILT_IN_LABELS.map((l) => ({
      ...l,
      title: stored[l.flag]?.title || l.title,
      color: stored[l.flag]?.color || l.color,
    }))
    const own = Object.entries(stored)
      .filter(([flag]) => flag && flag !== 'null' && !BUILT_IN_LABELS.some((b) => b.flag === flag))
      .map(([flag, v]) => ({
        flag,
        title: v.title ?? '',
        color: v.color || '#4B5563',
        editable: true,
      }))
    labels = [...builtIns, ...own]
  } catch (err) {
    console.warn('[Mail] labels read failed:', messageOf(err, ''))
    labels = BUILT_IN_LABELS.map((l) => ({ ...l }))
  }
  return labels
}

export const getLabels = (): EditableLabel[] => labels

/** Writes all labels; one save at a time. */
export function saveLabels(): Promise<void> {
  saving = saving.then(async () => {
    const xml = buildMessageTagsXml(labels) || '<MessageTags/>'
    try {
      await request('prefsStore', { body: xml })
    } catch (err) {
      console.warn('[Mail] labels write failed:', messageOf(err, ''))
    }
  })
  return saving
}

export function addLabel(title: string, color: string): EditableLabel {
  let n = 1
  while (labels.some((l) => l.flag === `$CustomLabel${n}`)) n += 1
  const label = { flag: `$CustomLabel${n}`, title, color, editable: true }
  labels = [...labels, label]
  return label
}

export function removeLabel(flag: string): boolean {
  const label = labels.find((l) => l.flag === flag)
  if (!label?.editable) return false
  labels = labels.filter((l) => l !== label)
  return true
}

export function updateLabel(
  flag: string,
  changes: { title?: string; color?: string; flag?: string },
): boolean {
  const label = labels.find((l) => l.flag === flag)
  if (!label) return false
  const next = { ...label }
  if (changes.title !== undefined) next.title = changes.title
  if (changes.color !== undefined) next.color = changes.color
  if (changes.flag && label.editable && !labels.some((l) => l.flag === changes.flag)) {
    next.flag = changes.flag
  }
  labels = labels.map((l) => (l === label ? next : l))
  return true
}
