// Service worker: a top-level navigation to a WhatsApp link is turned into the
// extension's open page, which hands the link to the desktop application.
'use strict';

const OPEN_PAGE = chrome.runtime.getURL('open.html');
let rulesPromise = null;

function loadRules() {
  if (!rulesPromise) {
    rulesPromise = fetch(chrome.runtime.getURL('rules.json'))
      .then((r) => r.json())
      .then((data) => data.hosts || {})
      .catch(() => {
        rulesPromise = null;
        return {};
      });
  }
  return rulesPromise;
}

function isWhatsappLink(url, hosts) {
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return false;
  if (url.port || url.username || url.password) return false;
  const rule = hosts[url.hostname];
  if (!rule) return false;
  const path = url.pathname.replace(/^\/+|\/+$/g, '');
  const first = path.split('/')[0];
  if (rule.first_segment) return rule.first_segment.includes(first);
  if (rule.path) return rule.path.includes(path);
  if (rule.non_empty_path) return path !== '';
  if (path === '') return !!rule.empty_path_with_query && url.searchParams.has(rule.empty_path_with_query);
  return !(rule.non_empty_path_except || []).includes(first);
}

// A link the user chose to open in the browser after all passes once.
async function takeBypass(tabId, href) {
  const key = 'bypass:' + tabId;
  const stored = await chrome.storage.session.get(key);
  if (stored[key] !== href) return false;
  await chrome.storage.session.remove(key);
  return true;
}

chrome.webNavigation.onBeforeNavigate.addListener(async (details) => {
  if (details.frameId !== 0) return;
  let url;
  try {
    url = new URL(details.url);
  } catch (e) {
    return;
  }
  if (!isWhatsappLink(url, await loadRules())) return;
  if (await takeBypass(details.tabId, url.href)) return;
  const target = OPEN_PAGE + '#' + encodeURIComponent(url.href);
  chrome.tabs.update(details.tabId, { url: target }).catch(() => {});
});
