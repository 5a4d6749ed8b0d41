// The occurrences the server answers for a series: each rule part alone and in the combinations
// calendars write (last weekday of the month, fourth Thursday of November, every other week with
// its own week start), COUNT counting dropped instances, UNTIL, and the month days that some
// months lack.
import assert from 'node:assert/strict'
import { it } from 'node:test'
import { occurrences, parseRule, timeOf } from '../calendar/recurrence.mjs'
import { compactDate } from '../mail/store.mjs'

const FAR = timeOf('20300101T000000')

it('expands each rule to the starts a calendar shows', () => {
  const cases = [
    [
      'FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=5',
      '20270104T090000',
      [],
      ['0104', '0106', '0108', '0111', '0113'],
    ],
    [
      'FREQ=DAILY;INTERVAL=3;UNTIL=20270110T235959',
      '20270101T090000',
      [],
      ['0101', '0104', '0107', '0110'],
    ],
    ['FREQ=MONTHLY;BYDAY=-1FR;COUNT=3', '20270129T090000', [], ['0129', '0226', '0326']],
    ['FREQ=MONTHLY;BYMONTHDAY=31;COUNT=3', '20270131T090000', [], ['0131', '0331', '0531']],
    ['FREQ=MONTHLY;COUNT=3', '20270115T090000', [], ['0115', '0215', '0315']],
    [
      'FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3',
      '20270129T090000',
      [],
      ['0129', '0226', '0331'],
    ],
    [
      'FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=SU;COUNT=4',
      '20270105T090000',
      [],
      ['0105', '0107', '0119', '0121'],
    ],
    ['FREQ=WEEKLY;COUNT=3', '20270104T090000', ['20270111T090000'], ['0104', '0118']],
    ['FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=3', '20261126T090000', [], ['1126', '1125', '1123']],
    ['FREQ=YEARLY;COUNT=3', '20270101', [], ['0101', '0101', '0101']],
  ]
  for (const [rule, start, excluded, days] of cases) {
    const got = occurrences(parseRule(rule), timeOf(start), FAR, new Set(excluded.map(timeOf))).map(
      (ms) => compactDate(ms),
    )
    assert.deepEqual(
      got.map((t) => t.slice(4, 8)),
      days,
      rule,
    )
    assert.ok(
      got.every((t) => t.slice(9) === (start.slice(9) || '000000')),
      `${rule}: the start's time of day`,
    )
  }
})

it('follows a yearly birthday from long ago into the asked range only', () => {
  const starts = occurrences(
    parseRule('FREQ=YEARLY'),
    timeOf('19881224'),
    timeOf('20271231T000000'),
  )
  assert.equal(starts.length, 2027 - 1988 + 1)
  assert.equal(compactDate(starts.at(-1)).slice(0, 8), '20271224')
})

it('reads only the rules it can follow', () => {
  assert.equal(parseRule('FREQ=HOURLY'), null)
  assert.equal(parseRule(''), null)
  const rule = parseRule('FREQ=WEEKLY;INTERVAL=0;BYDAY=XX,2MO;X-NAME=1')
  assert.deepEqual([rule.interval, rule.byDay], [1, [{ n: 2, day: 1 }]])
})
