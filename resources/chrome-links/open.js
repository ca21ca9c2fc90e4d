// Sends the link in this page's fragment to the desktop application through native
// messaging and closes the tab once the application has it.
'use strict';

const HOST = 'com.tovan.cadrelle';
const $ = (id) => document.getElementById(id);

function linkOfPage() {
  try {
    const url = new URL(decodeURIComponent(location.hash.slice(1)));
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch (e) {
    return null;
  }
}

function offerBrowser(link, message) {
  $('status').textContent = message;
  $('fallback').hidden = false;
  $('browser').addEventListener('click', async (event) => {
    event.preventDefault();
    const tab = await chrome.tabs.getCurrent();
    await chrome.storage.session.set({ ['bypass:' + tab.id]: link });
    location.replace(link);
  });
}

(async () => {
  const link = linkOfPage();
  if (!link) {
    $('status').textContent = 'This is not a WhatsApp link.';
    return;
  }
  $('link').textContent = link;
  let reply = null;
  try {
    reply = await chrome.runtime.sendNativeMessage(HOST, { url: link });
  } catch (e) {
    offerBrowser(link, 'Cadrelle could not be reached. Is it installed?');
    return;
  }
  if (reply && reply.handled === true) {
    $('status').textContent = 'Opened in Cadrelle.';
    closeThisTab();
  } else {
    offerBrowser(link, 'Cadrelle could not open this link.');
  }
})();
