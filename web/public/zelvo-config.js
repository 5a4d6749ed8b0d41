// For a deployment of the web client on the groupware server itself: the server is the page's own
// origin. The desktop page never loads this file.
window.QUILMERA_CONFIG = { serverUrl: window.location.origin };
