import { proxyFetch } from '@/bridge/proxy'
import { classifyText, Failure, failureOf, messageOf, statusKind } from '@/bridge/failure'
import { readAnswer, firstErrorText } from './answer'
import { AsyncPoll, STUCK_LIMIT_MS } from './asyncPoll'
import { discardBulkQueue, throughBulkGate } from './bulkGate'
import { addTraceSecret, clearTraceSecrets, trace } from './debugTrace'
import { dispatchNetworkRecovered } from './events'
import { readLoginAnswer, type SessionRecord, type X2AuthMethod } from './loginAnswer'
import { maskSecrets } from './maskSecrets'
import { guardNativePaths } from './nativePathGuard'
import { NotifyHub } from './notifyHub'
import { recoverSession } from './sessionLoss'
import { sessionPhases } from './sessionPhases'
import { OstraneTransport } from './transport'
import {
  buildRequestDocument,
  escapeXml,
  formRequestBody,
  parseXmlDocument,
  rootChildren,
  type ElementObject,
  type RequestAttributes,
} from './xml'

export type { ElementObject, RequestAttributes } from './xml'
export type { SessionRecord, X2AuthMethod } from './loginAnswer'

export interface ClientConfig {
  baseUrl: string
  onAsyncMessage?: (element: ElementObject) => void
}

export interface RequestResult {
  id: string
  data: ElementObject[]
}

export type AsyncHandler = (element: ElementObject) => void

export const LOGIN_TIMEOUT_MS = 15000
export const RESUME_USER_KEY = 'zelvo-resume-username'
export const RESUME_URLID_KEY = 'zelvo-resume-urlid'
const SESSION_COOKIE = 'PelmorixWebUser'

function sessionCookie(): string {
  for (const part of document.cookie.split(';')) {
    const [name, ...rest] = part.trim().split('=')
    if (name === SESSION_COOKIE) return rest.join('=')
  }
  return ''
}

/** The page's client of the groupware protocol: one per signed-in session. */
export class VEXMOClient {
  readonly config: ClientConfig
  session: SessionRecord | null = null
  requestId = 0
  calendarHandleCounter = 0
  lastRequestSuccessAt = 0
  x2authMethods: X2AuthMethod[] = []
  skinSet = false
  transport = new OstraneTransport()
  readonly asyncHandlers = new Map<string, AsyncHandler[]>()
  readonly poll: AsyncPoll
  readonly hub: NotifyHub

  constructor(config: ClientConfig) {
    this.config = { ...config, baseUrl: config.baseUrl.replace(/\/+$/, '') }
    this.transport.configure(this.config.baseUrl)
    this.poll = new AsyncPoll({
      transport: () => this.transport,
      sessionId: () => this.getSessionId(),
      dispatch: (element) => this.dispatchAsync(element),
      sessionDataModified: () => {
        if (this.hub.registered) void this.hub.read(() => this.getSessionData())
      },
      sessionLost: (reason) => void recoverSession(reason),
    })
    this.hub = new NotifyHub(
      () => this.config.baseUrl,
      () => this.getSessionId(),
    )
  }

  // Accessors

  isConnected(): boolean {
    return this.session !== null
  }
  getSessionId(): string {
    return this.session?.urlID ?? ''
  }
  getUserName(): string {
    return this.session?.userName ?? ''
  }
  getBaseUrl(): string {
    return this.config.baseUrl
  }
  getSecure(): boolean {
    return this.config.baseUrl.startsWith('https:')
  }
  getSessionURLBase(): string {
    try {
      return `${new URL(this.config.baseUrl).origin}/`
    } catch {
      return `${this.config.baseUrl.replace(/\/$/, '')}/`
    }
  }
  getX2AuthMethods(): X2AuthMethod[] {
    return this.x2authMethods
  }
  get asyncAckSeq(): number {
    return this.poll.ackSeq
  }
  get asyncNetworkFailures(): number {
    return this.poll.failures
  }

  // Builders

  createFolderHandle(name: string): string {
    return `${name}-MM-1`
  }
  createCacheSyncHandle(name: string): string {
    return `${name}-CACHE-1`
  }
  createCalendarHandle(name: string): string {
    this.calendarHandleCounter += 1
    return `${name}-CMU-${this.calendarHandleCounter}`
  }
  formRequestBody = formRequestBody
  escapeXml = escapeXml

  private syncPath(): string {
    return `/Session/${this.getSessionId()}/sync`
  }

  private nextId(): string {
    this.requestId += 1
    return `req_${this.requestId}`
  }

  // Requests

  /** Sends one request; one that names a native folder is refused (`nativePathGuard.ts`). */
  request(
    operation: string,
    attributes: RequestAttributes = {},
    onItem?: (element: ElementObject) => void,
    signal?: AbortSignal,
  ): Promise<RequestResult> {
    try {
      guardNativePaths(operation, attributes)
    } catch (err) {
      return Promise.reject(err)
    }
    return throughBulkGate(operation, () => this.send(operation, attributes, onItem, signal))
  }

  /**
   * Sends one request past the native-folder guard: only for removing the pseudo-folders that an
   * older version of the page created on the server.
   */
  requestNativeCleanup(operation: string, attributes: RequestAttributes): Promise<RequestResult> {
    return throughBulkGate(operation, () => this.send(operation, attributes))
  }

  private async send(
    operation: string,
    attributes: RequestAttributes,
    onItem?: (element: ElementObject) => void,
    signal?: AbortSignal,
  ): Promise<RequestResult> {
    if (!this.session) throw new Failure('notConnected', 'Not connected')
    const id = this.nextId()
    const body = buildRequestDocument(operation, attributes, id)
    trace('request', body)
    const started = performance.now()
    const request = { method: 'POST', path: this.syncPath(), body, contentType: 'text/xml' }
    const response = await this.transport.send(signal ? { ...request, signal } : request)
    const netDone = performance.now()
    if (response.status === 404 || response.status === 550) {
      const recovered = await recoverSession(`Session expired (HTTP ${response.status})`)
      throw recovered
        ? new Failure('sessionRecovered', 'Session recovered — retry request')
        : new Failure('sessionLost', 'Session expired', { status: response.status })
    }
    if (response.status < 200 || response.status > 299) throw httpFailure(response.status)
    if (this.isAsyncPollStuck()) this.kickAsyncPoll()
    trace('answer', operation, response.text)
    const data = readAnswer(response.text, id, (e) => this.dispatchAsync(e), onItem)
    const parsed = performance.now()
    this.lastRequestSuccessAt = Date.now()
    console.debug(
      `[VEXMO] ${operation} net=${Math.round(netDone - started)}ms body=0ms ` +
        `parse=${Math.round(parsed - netDone)}ms len=${response.text.length}`,
    )
    return { id, data }
  }

  /** Posts a document of its own to the sync URL (second factor, recovery test, sign-out). */
  private async postDocument(document: string): Promise<Document> {
    trace('request', document)
    const response = await this.transport.send({
      method: 'POST',
      path: this.syncPath(),
      body: document,
      contentType: 'text/xml',
    })
    if (response.status < 200 || response.status > 299) throw httpFailure(response.status)
    trace('answer', 'document', response.text)
    return parseXmlDocument(response.text)
  }

  async getSessionData(): Promise<ElementObject[]> {
    return (await this.request('getSessionData')).data
  }

  // Asynchronous messages

  onAsync(name: string, handler: AsyncHandler): () => void {
    const list = this.asyncHandlers.get(name) ?? []
    list.push(handler)
    this.asyncHandlers.set(name, list)
    return () => {
      const current = this.asyncHandlers.get(name)
      if (!current) return
      const index = current.indexOf(handler)
      if (index >= 0) current.splice(index, 1)
    }
  }

  dispatchAsync(element: ElementObject): void {
    for (const handler of [...(this.asyncHandlers.get(element._tagName) ?? [])]) {
      try {
        handler(element)
      } catch (err) {
        console.error(`[VEXMO] Handler error for ${element._tagName}:`, err)
      }
    }
    this.config.onAsyncMessage?.(element)
  }

  startAsyncPoll(): void {
    this.poll.start()
  }
  stopAsyncPoll(): void {
    this.poll.stop()
  }
  restartAsyncPoll(): void {
    this.poll.start()
  }
  isAsyncPollStuck(limitMs = STUCK_LIMIT_MS): boolean {
    return this.poll.isStuck(limitMs)
  }
  kickAsyncPoll(): void {
    if (!this.session) return
    console.warn('[VEXMO] async-poll watchdog kick — restarting hung long-poll')
    this.poll.start()
    dispatchNetworkRecovered()
  }

  /** Called by the window's `online` event: restart at once with a cleared failure count. */
  networkOnline(): void {
    if (!this.session) return
    this.poll.failures = 0
    this.poll.start()
  }

  notifyHttp(operation: string, body: Record<string, unknown>): Promise<unknown> {
    return this.hub.call(operation, body)
  }

  // Sign-in

  async login(userName: string, password: string): Promise<SessionRecord> {
    this.transport.configure(this.config.baseUrl, '')
    addTraceSecret(password)
    const query = new URLSearchParams([
      ['errorAsXML', '1'],
      ['userName', userName],
      ['password', password],
      ['version', '6.1'],
      ['x2auth', '1'],
      ['canUpdatePwd', '1'],
      ['clientName', 'Zelvo'],
    ])
    const url = `${this.config.baseUrl}/VEXMOLogin/?${query.toString()}`
    const secrets = [password, encodeURIComponent(password), query.get('password') ?? '']
    trace('session', `login ${url}`)
    let text: string
    try {
      text = await this.loginFetch(url)
    } catch (err) {
      // without its cause: the cause would carry the password unmasked
      throw failureOf(maskSecrets(messageOf(err, 'Login failed'), secrets))
    }
    trace('session', 'login answer', text)
    const { session, methods } = readLoginAnswer(text)
    addTraceSecret(session.urlID)
    this.session = session
    this.x2authMethods = methods
    localStorage.setItem(RESUME_USER_KEY, session.userName)
    localStorage.setItem(RESUME_URLID_KEY, session.urlID)
    this.transport.configure(this.config.baseUrl, session.urlID)
    if (!session.x2authRequired) await this.postLoginInit()
    return session
  }

  private async loginFetch(url: string): Promise<string> {
    const controller = new AbortController()
    const timer = setTimeout(() => controller.abort(), LOGIN_TIMEOUT_MS)
    try {
      const response = await fetch(url, { method: 'GET', signal: controller.signal })
      return await response.text()
    } catch (err) {
      if (controller.signal.aborted) {
        throw new Failure('timedOut', 'Connection timed out — check server address', { cause: err })
      }
      console.warn(
        '[VEXMO] Login fetch failed, trying Ostrane proxy:',
        maskSecrets(messageOf(err, 'fetch failed')),
      )
      return proxyFetch({
        url,
        method: 'GET',
        body: null,
        contentType: null,
        cookie: null,
      })
    } finally {
      clearTimeout(timer)
    }
  }

  /** The session start after a complete sign-in. */
  async postLoginInit(): Promise<void> {
    this.transport.cookie = sessionCookie()
    await this.request('setSessionOption', { name: 'reportMailboxChanges', value: 'yes' })
    const match = /^\/([^/]+)\//.exec(window.location.pathname)
    if (match && match[1] !== 'sys') {
      try {
        await this.request('setSessionOption', { name: 'skin', value: match[1] })
      } catch (err) {
        console.warn('[VEXMO] Failed to set session skin:', messageOf(err, 'unknown error'))
      }
    }
    this.poll.reset()
    this.hub.reset()
    sessionPhases().started(this)
    this.poll.start()
  }

  private async postX2Document(operation: string, text: string, index?: number): Promise<Document> {
    const id = this.nextId()
    const indexAttr = index === undefined ? '' : ` index="${escapeXml(String(index))}"`
    return this.postDocument(
      `<VEXMO><${operation} id="${id}"${indexAttr}>${escapeXml(text)}</${operation}></VEXMO>`,
    )
  }

  /** Starts a second-factor method; answers the answer's root children. */
  async x2AuthStart(method: string, index?: number): Promise<ElementObject[]> {
    const doc = await this.postX2Document('x2AuthStart', method, index)
    const error = firstErrorText(doc, 'x2auth failed')
    if (error !== null) throw new Failure(classifyText(error), error)
    return rootChildren(doc)
  }

  async x2AuthComplete(code = ''): Promise<void> {
    addTraceSecret(code)
    const doc = await this.postX2Document('x2AuthComplete', code)
    const error = firstErrorText(doc, 'x2auth verification failed')
    if (error !== null) throw new Failure(classifyText(error), error)
  }

  async completeLogin(): Promise<void> {
    if (this.session) this.session.x2authRequired = false
    this.x2authMethods = []
    await this.postLoginInit()
  }

  async totpGenerateSecret(): Promise<{ secret: string; qr: string | null }> {
    const first = (await this.request('totpGenerateSecret')).data[0]
    const secret = typeof first?.secret === 'string' ? first.secret : ''
    if (!secret) throw new Error('No TOTP secret in response')
    addTraceSecret(secret)
    return { secret, qr: first?._text ?? null }
  }

  async totpSetSecret(secret: string, code: string): Promise<void> {
    await this.request('totpSetSecret', { secret, code })
  }

  async totpResetSecret(): Promise<void> {
    await this.request('totpResetSecret')
  }

  async totpGetStatus(): Promise<boolean> {
    const first = (await this.request('totpGetStatus')).data[0]
    return first?.ready === 'true'
  }

  async setSkinFromPrefs(skin: string | undefined): Promise<void> {
    if (this.skinSet || !skin) return
    try {
      await this.request('setSessionOption', { name: 'skin', value: skin })
    } catch (err) {
      console.warn('[VEXMO] Failed to set session skin:', messageOf(err, 'unknown error'))
    } finally {
      this.skinSet = true
    }
  }

  async logout(): Promise<void> {
    this.poll.stop()
    discardBulkQueue()
    this.hub.unregister()
    if (this.session) {
      try {
        await this.send('bye', {})
      } catch {
        // the session may already be gone; the raw document below is the second try
      }
      try {
        await fetch(this.transport.url(this.syncPath()), {
          method: 'POST',
          body: '<VEXMO><bye id="logout"/></VEXMO>',
          headers: { 'Content-Type': 'text/xml' },
        })
      } catch {
        // an unreachable server has no session to end
      }
    }
    this.session = null
    localStorage.removeItem(RESUME_USER_KEY)
    localStorage.removeItem(RESUME_URLID_KEY)
    document.cookie = `${SESSION_COOKIE}=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/`
    this.skinSet = false
    this.calendarHandleCounter = 0
    this.requestId = 0
    this.poll.reset()
    this.transport = new OstraneTransport()
    this.transport.configure(this.config.baseUrl)
    clearTraceSecrets()
  }

  /** The recovery test document (same session), posted by the supervisor through the proxy. */
  static readonly RECOVER_DOCUMENT = '<VEXMO><noop id="recover"/></VEXMO>'
}

/** The failure of an answer with HTTP status STATUS outside 2xx. */
function httpFailure(status: number): Failure {
  return new Failure(statusKind(status), `HTTP ${status}`, { status })
}

let current: VEXMOClient | null = null

export function initVEXMOClient(config: ClientConfig): VEXMOClient {
  current = new VEXMOClient(config)
  return current
}

export function getVEXMOClient(): VEXMOClient {
  if (!current) throw new Error('VEXMO client not initialized')
  return current
}

/** The current client, or null before the first sign-in attempt. */
export function currentVEXMOClient(): VEXMOClient | null {
  return current
}

window.addEventListener('online', () => current?.networkOnline())
window.addEventListener('offline', () => console.log('[VEXMO] browser reports offline'))
