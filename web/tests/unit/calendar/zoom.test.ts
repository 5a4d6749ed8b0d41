// Zoom meetings: when the switch is offered, the request the service gets, its answers read into
// a meeting or a failure, and the meeting's text.
import { describe, expect, it } from 'vitest'
import {
  isZoomAddress,
  meetingOfAnswer,
  meetingText,
  zoomRequestBody,
  zoomSettings,
  type ZoomMeeting,
} from '@/services/calendar/zoom'

const prefs =
  (values: Record<string, string>) =>
  (key: string): string =>
    values[key] ?? ''
const full = {
  MPZoomEnabled: 'YES',
  MPZoomAccountId: 'acct',
  MPZoomClientId: 'cid',
  MPZoomClientSecret: 'secret',
}

describe('the Zoom settings', () => {
  it.each([
    ['all set', full, true],
    ['switched off', { ...full, MPZoomEnabled: 'NO' }, false],
    ['without a client secret', { ...full, MPZoomClientSecret: '' }, false],
    ['without an account', { ...full, MPZoomAccountId: '' }, false],
  ])('%s: enabled %s', (_, values, enabled) => {
    expect(zoomSettings(prefs(values)).enabled).toBe(enabled)
  })

  it('default to the loopback service and 60 minutes', () => {
    expect(zoomSettings(prefs(full))).toMatchObject({
      service: 'http://127.0.0.1:5001',
      defaultDuration: 60,
    })
    const own = zoomSettings(
      prefs({ ...full, MPZoomAPIUrl: 'https://zoom.corp/', MPZoomDefaultDuration: '45' }),
    )
    expect(own).toMatchObject({ service: 'https://zoom.corp', defaultDuration: 45 })
  })

  it.each([
    ['https://us02web.zoom.us/j/8123?pwd=x', true],
    ['https://zoom.example/j/81000000001?pwd=zelvo1', true],
    ['Room 4 (zoom if needed)', false],
    ['https://meet.example/j/1', false],
    ['', false],
  ])('%j holds a Zoom meeting: %s', (location, expected) => {
    expect(isZoomAddress(location)).toBe(expected)
  })
})

describe('the request', () => {
  it('carries the topic, duration, zone, credentials and start', () => {
    const settings = zoomSettings(prefs({ ...full, MPZoomDefaultDuration: '45' }))
    expect(
      JSON.parse(
        zoomRequestBody(settings, {
          topic: 'Roadmap',
          duration: 90,
          startTime: '2027-01-05T10:00:00',
          timezone: 'America/New_York',
        }),
      ),
    ).toEqual({
      title: 'Roadmap',
      duration: 90,
      timezone: 'America/New_York',
      credentials: { accountId: 'acct', clientId: 'cid', clientSecret: 'secret' },
      start_time: '2027-01-05T10:00:00',
    })
    expect(JSON.parse(zoomRequestBody(settings, { topic: 'Meeting' }))).toEqual({
      title: 'Meeting',
      duration: 45,
      timezone: 'Europe/Berlin',
      credentials: { accountId: 'acct', clientId: 'cid', clientSecret: 'secret' },
    })
  })
})

describe('the answer', () => {
  it.each([
    [{ responseCode: 500, body: 'internal error' }, 'Zoom server error: 500 internal error'],
    [{ responseCode: 200, body: '{"success":false,"error":"not licensed"}' }, 'not licensed'],
    [{ responseCode: 200, body: '{"success":false}' }, 'Failed to create Zoom meeting'],
    [{ responseCode: 200, body: '<html>' }, 'Failed to create Zoom meeting'],
  ])('%j fails with %j', (answer, text) => {
    expect(() => meetingOfAnswer(answer)).toThrow(text)
  })

  it('gives the meeting, with the H.323 passcode when there is no phone one', () => {
    const meeting = meetingOfAnswer({
      responseCode: 200,
      body: JSON.stringify({
        success: true,
        id: 81000000001,
        join_url: 'https://zoom.example/j/81000000001',
        start_url: 'https://zoom.example/s/81000000001',
        password: 'pw',
        h323_password: '4711',
        topic: 'Roadmap',
        settings: {
          global_dial_in_numbers: [{ number: '+49 69 1', country_name: 'Germany', country: 'DE' }],
        },
      }),
    })
    expect(meeting).toEqual({
      meetingId: '81000000001',
      joinUrl: 'https://zoom.example/j/81000000001',
      password: 'pw',
      pstnPassword: '4711',
      startUrl: 'https://zoom.example/s/81000000001',
      topic: 'Roadmap',
      dialNumbers: [{ number: '+49 69 1', countryName: 'Germany', country: 'DE' }],
    })
  })
})

describe('the meeting text', () => {
  const meeting: ZoomMeeting = {
    meetingId: '81',
    joinUrl: 'https://zoom.example/j/81',
    password: 'pw',
    pstnPassword: '',
    startUrl: '',
    topic: 'x',
    dialNumbers: [],
  }

  it('without dial-in numbers is the four lines', () => {
    expect(meetingText(meeting)).toBe(
      'Zoom Meeting Details:\nMeeting ID: 81\nPassword: pw\nJoin URL: https://zoom.example/j/81',
    )
  })

  it('with dial-in numbers adds one tap and the numbers by location', () => {
    const text = meetingText({
      ...meeting,
      pstnPassword: '4711',
      dialNumbers: [
        { number: '+49 69 1', countryName: 'Germany', country: 'DE' },
        { number: '+1 646 2', countryName: 'US (New York)', country: 'US' },
      ],
    })
    expect(text.split('\n').slice(4)).toEqual([
      '',
      'One tap mobile:',
      '+49 69 1,,81#,,,,*4711#',
      '',
      'Dial by location:',
      '+49 69 1 Germany',
      '+1 646 2 US (New York)',
      'Meeting ID: 81',
      'Passcode: 4711',
    ])
  })
})
