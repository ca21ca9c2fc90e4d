// Forwards the web client's notifications to the desktop, once per title and body
// within DEDUP_MS, and hands each forwarded one to the archive.
const DEDUP_MS = 3500;
const recentNotif = new Map();

function nativeNotify(title, body) {
  const t = title === undefined || title === null || String(title) === '' ? 'WhatsApp' : String(title);
  const b = body === undefined || body === null ? '' : String(body);
  const now = Date.now();
  for (const [k, at] of recentNotif) {
    if (now - at > DEDUP_MS) recentNotif.delete(k);
  }
  const key = t + ' ' + b;
  const last = recentNotif.get(key);
  if (last !== undefined && now - last <= DEDUP_MS) return false;
  recentNotif.set(key, now);
  archiveSnapshot({
    message_id: cutText('notification:' + now + ':' + key, 512),
    chat: t,
    sender: t,
    body: b,
    timestamp: new Date(now).toISOString(),
    outgoing: false,
    deleted: false,
    source: 'notification',
  });
  invoke('notify', { title: t, body: b });
  return true;
}
