import { t } from '@/texts/i18n'
import type { Label } from './prefControls'

/** The shown text of a label: the text of its key, or its own text. */
export const labelText = (label: Label): string => ('key' in label ? t(label.key) : label.text)
