// Page errors reach the diagnostic log, at most MAX_ERROR_LINES per page load.
// Console output is not forwarded: it can carry message content.
const MAX_ERROR_LINES = 40;
let errorLines = 0;

function tapError(text) {
  if (errorLines >= MAX_ERROR_LINES) return;
  errorLines += 1;
  invoke('dlog', { msg: cutText('pageerr: ' + text, 300) });
}

try {
  window.addEventListener('error', (e) => {
    if (!e || !e.message) return;
    tapError('onerror: ' + e.message + ' @' + (e.filename || '') + ':' + (e.lineno || 0));
  }, true);
} catch (e) {}

try {
  window.addEventListener('unhandledrejection', (e) => {
    const r = e ? e.reason : undefined;
    const text = (r && r.stack) || (r && r.message) || r;
    tapError('unhandledrejection: ' + String(text));
  });
} catch (e) {}

try {
  const RealWorker = window.Worker;
  if (typeof RealWorker === 'function') {
    const TappedWorker = function Worker(url, options) {
      const worker = arguments.length > 1 ? new RealWorker(url, options) : new RealWorker(url);
      worker.addEventListener('error', (e) => {
        tapError('worker onerror: ' + ((e && e.message) || '?') + ' @' + ((e && e.filename) || '') + ':' + ((e && e.lineno) || 0));
      });
      return worker;
    };
    TappedWorker.prototype = RealWorker.prototype;
    window.Worker = TappedWorker;
  }
} catch (e) {}
