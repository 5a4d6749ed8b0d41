import type { VEXMOClient } from './client'

/** What a sign-in accepted by the server (and its second factor) carries into the session. */
export interface AcceptedSignIn {
  server: string
  userName: string
  password: string
  /** The line a failing mail cache set-up is logged with. */
  cacheErrorLine: string
}

/**
 * The places of a session the protocol and the sign-in reach, each handing over to the session's
 * one list of steps (session/lifecycle.ts), which the page installs at start. Until then each
 * place does nothing.
 */
export interface SessionPhases {
  /** A remembered sign-in of this user starts: what the page kept of the user may show already. */
  resuming(userName: string): void
  /** The remembered sign-in gave no session: nothing of the user stays, the sign-in form shows. */
  resumeEnded(): Promise<void>
  /** Before a sign-in request: nothing of an earlier session stays open. */
  beforeSignIn(): void
  /** The server accepted the sign-in: the session is set up. */
  accepted(signIn: AcceptedSignIn): Promise<void>
  /** The client started its session (after a sign-in or a recovery's new sign-in). */
  started(client: VEXMOClient): void
  /** What a recovery brings back: the paths of the folders open now. */
  openFolders(): string[]
  /** A lost session came back: the areas start again on it. */
  recovered(client: VEXMOClient, openFolders: string[]): Promise<void>
  /** Sign-out: the session ends and every owner of per-user state drops its state. */
  signOut(): Promise<void>
}

const nothing: SessionPhases = {
  resuming: () => undefined,
  resumeEnded: async () => undefined,
  beforeSignIn: () => undefined,
  accepted: async () => undefined,
  started: () => undefined,
  openFolders: () => [],
  recovered: async () => undefined,
  signOut: async () => undefined,
}

let installed: SessionPhases = nothing

export function installSessionPhases(phases: SessionPhases): void {
  installed = phases
}

export function sessionPhases(): SessionPhases {
  return installed
}
