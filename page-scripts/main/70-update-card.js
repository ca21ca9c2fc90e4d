// The update card: a small row above the chat list while a release waits, offering
// "Update…" (the settings' update section) and "Later" (no more card for this version).
// The native side decides the version to show (update_notice); this piece only follows it.
try {
  const CARD_STYLE =
    ':host{display:block;flex:none;margin:3px 8px 7px;color:var(--primary,#888);' +
    'font:13px/1.35 -apple-system,system-ui,sans-serif}' +
    'section{display:flex;align-items:center;gap:6px;flex-wrap:wrap;padding:9px 11px;' +
    'border-radius:12px;background:color-mix(in srgb,currentColor 8%,transparent)}' +
    'span{flex:1 1 100px}' +
    'button{font:inherit;color:inherit;background:transparent;border:none;padding:3px 4px;cursor:pointer}' +
    'button:first-of-type{color:var(--button-primary,#008069);font-weight:600}' +
    'button:focus-visible{outline:1px solid currentColor;border-radius:3px}';

  let shownVersion = null;
  let card = null;
  let observer = null;
  let revision = 0;

  // Rejects when the bridge fails, so a failed read never hides the card by itself.
  const notice = (action) => {
    const call = bridgeInvoke();
    if (!call) return Promise.reject(new Error('no bridge'));
    try {
      return Promise.resolve(call('update_notice', { action, version: shownVersion }));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  const buildCard = () => {
    const aside = document.createElement('aside');
    aside.setAttribute('aria-label', 'Application update');
    const root = aside.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = CARD_STYLE;
    const row = document.createElement('section');
    const text = document.createElement('span');
    text.textContent = 'Cadrelle ' + shownVersion + ' is available';
    row.appendChild(text);
    for (const [label, action] of [['Update…', 'open'], ['Later', 'later']]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', (event) => {
        if (!event.isTrusted) return;  // only a real user action counts
        notice(action).then(sync, () => {});
      });
      row.appendChild(button);
    }
    root.append(style, row);
    return aside;
  };

  const mount = () => {
    const side = document.getElementById('side');
    const pane = side && side.querySelector('#pane-side');
    if (!pane || !shownVersion) return;
    let child = pane;
    while (child.parentElement !== side) child = child.parentElement;
    if (card && card.parentElement === side && card.nextElementSibling === child) return;
    if (!card) card = buildCard();
    side.insertBefore(card, child);
  };

  const sync = () => {
    const mine = ++revision;
    notice('read').then((answer) => {
      const version = typeof answer === 'string' ? answer : null;
      if (mine !== revision || version === shownVersion) return;
      if (observer) observer.disconnect();
      observer = null;
      if (card) card.remove();
      card = null;
      shownVersion = version;
      if (!shownVersion) return;
      mount();
      observer = new MutationObserver(() => {
        try {
          mount();
        } catch (e) {}
      });
      observer.observe(document, { childList: true, subtree: true });
    }, () => {});
  };

  window.addEventListener('orlenta-update', sync);
  window.addEventListener('focus', sync);
  window.addEventListener('pageshow', sync);
  document.addEventListener('DOMContentLoaded', sync);
} catch (e) {}
