// The mail side of the test server: registers its requests; routes.mjs has its other paths.
import './ops.mjs'

export { handleMailControl, mailHub, mimePart, rawMessage } from './routes.mjs'
