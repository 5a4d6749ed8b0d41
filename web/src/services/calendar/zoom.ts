// Zoom meetings for events, made by the meeting helper service that the groupware server reaches
// for the page (`retrieveURL`): whether it is set up, the request, the meeting and its text.
import { httpCall, type HttpCallResult } from '@/services/files/httpCall'
import { prefText } from '@/services/prefs/serverPrefs'

const DEFAULT_SERVICE = 'http://127.0.0.1:5001'
const DEFAULT_TIMEZONE = 'Europe/Berlin'
const NOT_CONFIGURED =
  'Zoom credentials not configured. Go to Settings → Calendar → Zoom Integration.'

export interface ZoomSettings {
  enabled: boolean
  service: string
  accountId: string
  clientId: string
  clientSecret: string
  defaultDuration: number
}

export interface ZoomRequest {
  topic: string
  duration?: number
  startTime?: string
  timezone?: string
}

export interface DialNumber {
  number: string
  countryName: string
  country: string
}

export interface ZoomMeeting {
  meetingId: string
  joinUrl: string
  password: string
  pstnPassword: string
  startUrl: string
  topic: string
  dialNumbers: DialNumber[]
}

/** The user's Zoom preferences. */
export function zoomSettings(pref: (key: string) => string = prefText): ZoomSettings {
  const accountId = pref('MPZoomAccountId')
  const clientId = pref('MPZoomClientId')
  const clientSecret = pref('MPZoomClientSecret')
  return {
    enabled: pref('MPZoomEnabled') === 'YES' && !!accountId && !!clientId && !!clientSecret,
    service: (pref('MPZoomAPIUrl') || DEFAULT_SERVICE).replace(/\/+$/, ''),
    accountId,
    clientId,
    clientSecret,
    defaultDuration: Number(pref('MPZoomDefaultDuration')) || 60,
  }
}

/** Whether a location already holds a Zoom meeting's address. */
export const isZoomAddress = (location: string): boolean =>
  /https?:\/\/[^\s/]*zoom[^\s/]*\/(?:j|my|wc\/join)\//i.test(location)

/** The JSON body the service takes. */
export function zoomRequestBody(settings: ZoomSettings, request: ZoomRequest): string {
  return JSON.stringify({
    title: request.topic,
    duration: request.duration || settings.defaultDuration,
    timezone: request.timezone || DEFAULT_TIMEZONE,
    credentials: {
      accountId: settings.accountId,
      clientId: settings.clientId,
      clientSecret: settings.clientSecret,
    },
    ...(request.startTime ? { start_time: request.startTime } : {}),
  })
}

interface ServiceAnswer {
  success?: boolean
  error?: string
  id?: string | number
  join_url?: string
  password?: string
  pstn_password?: string
  h323_password?: string
  start_url?: string
  topic?: string
  settings?: {
    global_dial_in_numbers?: { number?: string; country_name?: string; country?: string }[]
  }
}

/** The meeting in the service's answer; a refusal or a failed call is thrown with its text. */
export function meetingOfAnswer(answer: HttpCallResult): ZoomMeeting {
  if (answer.responseCode !== 200) {
    throw new Error(`Zoom server error: ${answer.responseCode} ${answer.body}`)
  }
  let data: ServiceAnswer
  try {
    data = JSON.parse(answer.body) as ServiceAnswer
  } catch {
    throw new Error('Failed to create Zoom meeting')
  }
  if (data.success !== true) throw new Error(data.error || 'Failed to create Zoom meeting')
  return {
    meetingId: String(data.id ?? ''),
    joinUrl: data.join_url ?? '',
    password: data.password ?? '',
    pstnPassword: data.pstn_password || data.h323_password || '',
    startUrl: data.start_url ?? '',
    topic: data.topic ?? '',
    dialNumbers: (data.settings?.global_dial_in_numbers ?? []).map((n) => ({
      number: n.number ?? '',
      countryName: n.country_name ?? '',
      country: n.country ?? '',
    })),
  }
}

/** Has the service make a meeting. */
export async function createZoomMeeting(
  request: ZoomRequest,
  settings: ZoomSettings = zoomSettings(),
): Promise<ZoomMeeting> {
  if (!settings.accountId || !settings.clientId || !settings.clientSecret) {
    throw new Error(NOT_CONFIGURED)
  }
  const answer = await httpCall(`${settings.service}/api/zoom/create-meeting`, {
    method: 'POST',
    contentType: 'application',
    contentSubtype: 'json',
    body: zoomRequestBody(settings, request),
    timeout: 30,
  })
  return meetingOfAnswer(answer)
}

/** The meeting's text for the event's description. */
export function meetingText(meeting: ZoomMeeting): string {
  const passcode = meeting.pstnPassword || meeting.password
  const lines = [
    'Zoom Meeting Details:',
    `Meeting ID: ${meeting.meetingId}`,
    `Password: ${meeting.password}`,
    `Join URL: ${meeting.joinUrl}`,
  ]
  const [first] = meeting.dialNumbers
  if (first) {
    lines.push(
      '',
      'One tap mobile:',
      `${first.number},,${meeting.meetingId}#,,,,*${passcode}#`,
      '',
      'Dial by location:',
      ...meeting.dialNumbers.map((n) => `${n.number} ${n.countryName}`),
      `Meeting ID: ${meeting.meetingId}`,
      `Passcode: ${passcode}`,
    )
  }
  return lines.join('\n')
}
