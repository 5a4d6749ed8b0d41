// Mail rules.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { EngineElement, Rule } from './types'

export const parseRule = (element: EngineElement): Rule =>
  fromJson(engine().parseRule(toJson(element)))
export const buildRuleXml = (rule: Rule): string => engine().buildRuleXml(toJson(rule))
