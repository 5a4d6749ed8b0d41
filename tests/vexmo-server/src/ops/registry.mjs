// Operations by name. A handler gets {world, session, user, element, attrs, id, body} and answers
// the XML of its answer elements ('' for a plain status); a VexmoError becomes the errorText.
export class VexmoError extends Error {}

export const operations = new Map()

/** `beforeSecondFactor`: allowed while the session waits for its second factor. */
export function register(name, handler, { beforeSecondFactor = false } = {}) {
  operations.set(name, { handler, beforeSecondFactor })
}
