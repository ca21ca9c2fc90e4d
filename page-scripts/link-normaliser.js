// Link normaliser of the account windows: fetches the links queued for this window and
// opens each through the web client's own link router, refusing kinds the web client
// should not act on. Links only ever travel as data: fetched through the command bridge,
// parsed with URL, shown with textContent and href.
(function () {
  'use strict';
  const WEB_CLIENT_ORIGIN = 'https://web.whatsapp.com';
  if (window.top !== window || location.origin !== WEB_CLIENT_ORIGIN) return;

  const WEB_CLIENT_HOST = 'web.whatsapp.com';
  const WWW_HOST = 'www.whatsapp.com';
  const SHORT_LINK_HOST = 'wa.me';
  const APP_SCHEMES = ['whatsapp:', 'whatsapp-consumer:', 'whatsapp-smb:'];
  const ALLOWED_KINDS = new Set([
    'MSG_SEND', 'GROUP_INVITE', 'NEWSLETTER', 'BROADCAST', 'NEWSLETTER_STATUS_DEEPLINK',
    'STATUS_POST', 'CALL_LINK', 'CALL_USER', 'SHARABLE_EVENT_LINK', 'CATALOG', 'OPEN_CATALOG',
    'PRODUCT', 'STICKER_PACK', 'MESSAGE_YOURSELF', 'FAVORITES', 'NEW_CHAT', 'NEW_GROUP',
    'CREATE_COMMUNITY', 'CHAT_OPEN', 'APP_OPEN',
  ]);
  const CODE = /^[A-Za-z0-9_-]+$/;
  const CHANNEL_POST = /^\/([A-Za-z0-9_-]+)\/([0-9]+)\/?$/;
  const MODULES = ['WAWebApiParse', 'WAWebExecApiCmd'];
  const ROUTER_TIMEOUT_MS = 15000;
  const NOTICE_ID = 'qv-link-notice';
  const TEXT_FAILED = 'Couldn\u2019t open this WhatsApp link.';
  const TEXT_UNAVAILABLE = 'This link is unavailable in WhatsApp Web.';
  const TEXT_CODE = 'WhatsApp needs to resolve this contact code.';

  // Captured at start so a page that later replaces the global cannot take our calls;
  // looked up again when it was not there yet.
  const pageApi = window.orlenta;
  function bridgeInvoke() {
    const api = pageApi || window.orlenta;
    const fn = api && api.core && api.core.invoke;
    return typeof fn === 'function' ? fn.bind(api.core) : null;
  }

  // --- the notice -------------------------------------------------------------------
  let noticeTimer = null;
  function showNotice(message, href) {
    try {
      let el = document.getElementById(NOTICE_ID);
      if (!el) {
        el = document.createElement('div');
        el.id = NOTICE_ID;
        (document.body || document.documentElement).appendChild(el);
      }
      el.setAttribute('role', 'status');
      Object.assign(el.style, {
        position: 'fixed', bottom: '24px', left: '50%', transform: 'translateX(-50%)',
        zIndex: '2147483646', padding: '10px 16px', borderRadius: '14px',
        background: '#343637', color: '#ffffff', fontSize: '14px',
        fontFamily: 'system-ui, -apple-system, sans-serif',
      });
      el.textContent = message;
      if (href) {
        const a = document.createElement('a');
        a.href = href;
        a.target = '_blank';
        a.rel = 'noopener noreferrer';
        a.textContent = 'Open WhatsApp page';
        Object.assign(a.style, { color: 'inherit', textDecoration: 'underline', marginLeft: '8px' });
        el.appendChild(a);
      }
      clearTimeout(noticeTimer);
      const shown = el;
      noticeTimer = setTimeout(() => shown.remove(), href ? 15000 : 5000);
    } catch (e) {
      // a page that refuses the element only loses the notice
    }
  }

  // --- rewriting a link -------------------------------------------------------------
  // The link the web client understands, or null for one that is dropped silently.
  function normalise(text) {
    const url = new URL(text);
    if (APP_SCHEMES.includes(url.protocol)) {
      const post = url.host === 'channel' && CHANNEL_POST.exec(url.pathname);
      if (post) return 'https://' + WWW_HOST + '/channel/' + post[1] + '/' + post[2];
      if (url.host === '' || url.host.toLowerCase() === 'appopen') return null;
      return 'whatsapp' + text.slice(text.indexOf(':'));
    }
    if (url.hostname === WEB_CLIENT_HOST && url.pathname === '/') return null;
    return url.href;
  }

  // The code of a contact or QR link ("whatsapp://qr/CODE", "whatsapp://message?code=CODE").
  function contactCode(url) {
    if (url.protocol !== 'whatsapp:' || (url.host !== 'message' && url.host !== 'qr')) return null;
    const code = url.pathname.replace(/^\//, '').replace(/\/$/, '') || url.searchParams.get('code') || '';
    return CODE.test(code) ? code : null;
  }

  // --- the web client's router --------------------------------------------------------
  let router = null;

  function usablePair(parseModule, execModule) {
    const parse = parseModule && parseModule.parseAPICmd;
    const exec = execModule && typeof execModule.default === 'function' ? execModule.default : execModule;
    if (typeof parse !== 'function' || typeof exec !== 'function') return null;
    return { parse: parse.bind(parseModule), execute: exec };
  }

  function attempt(fn) {
    try {
      const result = fn();
      if (result && typeof result.then === 'function') result.then(null, () => {});
    } catch (e) {
      // this way to the modules is not there; another one may be
    }
  }

  function getRouter() {
    if (router) return router;
    const pending = new Promise((resolve, reject) => {
      let settled = false;
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        reject(new Error('Router unavailable'));
      }, ROUTER_TIMEOUT_MS);
      const offer = (parseModule, execModule) => {
        if (settled) return;
        let pair = null;
        try {
          pair = usablePair(parseModule, execModule);
        } catch (e) {
          pair = null;
        }
        if (!pair) return;
        settled = true;
        clearTimeout(timer);
        resolve(pair);
      };
      attempt(() => offer(window.require(MODULES[0]), window.require(MODULES[1])));
      attempt(() => window.requireLazy(MODULES, offer));
      // Some builds fetch the executor only when the first link is opened.
      attempt(() => window.require('Bootloader').loadModules(MODULES, offer, 'Cadrelle'));
    });
    router = pending;
    pending.then(null, () => {
      if (router === pending) router = null;  // the next link tries again
    });
    return pending;
  }

  // --- opening one link ---------------------------------------------------------------
  async function openLink(text) {
    const link = normalise(text);
    if (link === null) return;
    const url = new URL(link);
    const code = contactCode(url);
    if (code) {
      showNotice(TEXT_CODE, 'https://' + SHORT_LINK_HOST + '/' + url.host + '/' + code);
      return;
    }
    const { parse, execute } = await getRouter();
    const command = parse(link);
    if (!command || !ALLOWED_KINDS.has(command.resultType)) {
      showNotice(TEXT_UNAVAILABLE);
      return;
    }
    if (command.resultType === 'MSG_SEND' && command.data) {
      // An outside link may prefill a message but never attach local files.
      delete command.data.attachmentUris;
      const d = command.data;
      if (!d.phone && !d.text && !d.customUrl && !d.username) return;
    }
    const opened = await execute({ cmdData: command, isExternal: true });
    if (opened === false) showNotice(TEXT_UNAVAILABLE);
  }

  // --- fetching the queued links ------------------------------------------------------
  let draining = false;
  let signalled = false;

  function inboxReady() {
    return !!document.querySelector('#pane-side, [data-testid="wa-web-main-screen"]');
  }

  async function drain() {
    signalled = true;
    const call = bridgeInvoke();
    if (draining || !inboxReady() || !call) return;
    draining = true;
    try {
      while (signalled && inboxReady()) {
        signalled = false;
        const links = await call('take_whatsapp_links');
        for (const link of Array.isArray(links) ? links : []) {
          try {
            await openLink(String(link));
          } catch (e) {
            showNotice(TEXT_FAILED);
          }
        }
      }
    } catch (e) {
      // the links stay queued on the native side
    } finally {
      draining = false;
    }
  }

  try {
    window.addEventListener('orlenta-open-links', () => { drain(); });
  } catch (e) {
    // without announcements the links still come when the inbox shows
  }

  try {
    const whenInbox = () => {
      if (inboxReady()) {
        drain();
        return;
      }
      const observer = new MutationObserver(() => {
        if (!inboxReady()) return;
        observer.disconnect();
        drain();
      });
      observer.observe(document, { childList: true, subtree: true });
    };
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', whenInbox, { once: true });
    } else {
      whenInbox();
    }
  } catch (e) {
    // announcements still open the links
  }
})();
