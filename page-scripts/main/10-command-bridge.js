// Shared by every piece: command calls that never reject, and the archive hand-off.

// The page API object is captured at start so a page that later replaces the global
// cannot redirect our calls; it is looked up again if it was not there yet.
const pageApi = window.orlenta;

function bridgeInvoke() {
  const api = pageApi || window.orlenta;
  const fn = api && api.core && api.core.invoke;
  return typeof fn === 'function' ? fn.bind(api.core) : null;
}

// Resolves to the command's answer, or to nothing on any failure.
function invoke(cmd, args) {
  const call = bridgeInvoke();
  if (!call) return Promise.resolve(undefined);
  try {
    return Promise.resolve(call(cmd, args)).catch(() => undefined);
  } catch (e) {
    return Promise.resolve(undefined);
  }
}

// Cuts a text to at most max UTF-16 units without splitting a surrogate pair, which
// would make the native side refuse the whole call.
function cutText(text, max) {
  const s = String(text);
  if (s.length <= max) return s;
  const code = s.charCodeAt(max - 1);
  return s.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

// true when the native side stored the record, false otherwise.
function archiveSnapshot(record) {
  const call = bridgeInvoke();
  if (!call) return Promise.resolve(false);
  const failed = () => {
    invoke('dlog', { msg: 'archive: capture command failed' });
    return false;
  };
  try {
    return Promise.resolve(call('archive_capture', { message: record })).then((r) => r === true, failed);
  } catch (e) {
    return Promise.resolve(failed());
  }
}
