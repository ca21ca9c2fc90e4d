// Message capture: hands every text message of the open conversation to the archive once
// per version of its text, and again when the web client shows it deleted.
(function messageCapture() {
  'use strict';
  try {
    const SEEN_LIMIT = 10000;
    const PAUSE_MS = 10000;
    const SCAN_DELAY_MS = 250;
    const POLL_MS = 3000;
    const BODY_LIMIT = 16384;
    const ID_LIMIT = 512;
    const TIMESTAMP_LIMIT = 128;
    const CHAT_NAME_LIMIT = 256;
    const ROW_SELECTOR = '[data-id], .message-in, .message-out, [role="row"]';
    const TEXT_SELECTOR = '[data-pre-plain-text]';
    const RECALLED_SELECTOR = '[data-icon*="recalled"]';
    // The web client's whole text for a deleted message, in the languages we know. A message
    // that merely quotes one of them is an ordinary message.
    const DELETED_PHRASES = new Set([
      'this message was deleted',
      'you deleted this message',
      'данное сообщение удалено',
      'вы удалили это сообщение',
      'бұл хабарлама жойылды',
      'сіз бұл хабарламаны жойдыңыз',
    ]);

    const seen = new Map(); // id -> signature last stored; insertion order drops the oldest
    const pending = new Set();
    const syntheticIds = new WeakMap();
    let pauseUntil = 0;
    let scanTimer = null;
    let diagnosticDone = false;

    function cutCodePoints(text, limit) {
      const points = Array.from(text);
      return points.length > limit ? points.slice(0, limit).join('') : text;
    }

    // At most `limit` UTF-16 units, never ending in half a surrogate pair.
    function cutUnits(text, limit) {
      if (text.length <= limit) return text;
      let cut = text.slice(0, limit);
      const last = cut.charCodeAt(cut.length - 1);
      if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
      return cut;
    }

    function renderedText(el) {
      const text = typeof el.innerText === 'string' ? el.innerText : el.textContent;
      return (text || '').trim();
    }

    function rowOf(el) {
      return el.closest(ROW_SELECTOR);
    }

    function currentChatName() {
      for (const el of document.querySelectorAll('#main header [title]')) {
        const title = (el.getAttribute('title') || '').trim();
        if (title && title.length <= CHAT_NAME_LIMIT) return title;
      }
      return 'Current chat';
    }

    function fnv1a(text, seed) {
      let hash = seed >>> 0;
      for (let i = 0; i < text.length; i++) {
        hash ^= text.charCodeAt(i);
        hash = Math.imul(hash, 16777619) >>> 0;
      }
      return hash.toString(16).padStart(8, '0');
    }

    function messageId(row, textEl, chat, prefix, body) {
      const tagged = row.closest('[data-id]') || row.querySelector('[data-id]');
      const value = tagged ? (tagged.getAttribute('data-id') || '').trim() : '';
      if (value) return cutCodePoints(value, ID_LIMIT);
      const known = syntheticIds.get(row);
      if (known) return known;
      const material = chat + '\u0000' + prefix + '\u0000' + body;
      const id = 'synthetic:' + fnv1a(material, 2166136261) + fnv1a(material, 3339675911);
      syntheticIds.set(row, id);
      if (textEl) syntheticIds.set(textEl, id);
      return id;
    }

    function senderOf(prefix, chat) {
      const match = /\]\s*([^:]{1,256}):\s*$/.exec(prefix);
      const name = match ? match[1].trim() : '';
      return name || chat;
    }

    function isDeleted(row, rawText) {
      return !!row.querySelector(RECALLED_SELECTOR) || DELETED_PHRASES.has(rawText.toLowerCase());
    }

    function remember(id, signature) {
      seen.set(id, signature);
      while (seen.size > SEEN_LIMIT) seen.delete(seen.keys().next().value);
    }

    function captureRow(row, givenTextEl, chat) {
      const textEl = givenTextEl || row.querySelector(TEXT_SELECTOR);
      const prefix = textEl ? textEl.getAttribute('data-pre-plain-text') || '' : '';
      const rawText = renderedText(textEl || row);
      const deleted = isDeleted(row, rawText);
      let body = deleted ? '' : rawText;
      const id = messageId(row, textEl, chat, prefix, body);
      if (!id || pending.has(id)) return;
      if (!deleted && !body) return; // media, reactions, layout rows
      body = cutUnits(body, BODY_LIMIT);
      const outgoing = !!row.closest('.message-out') || id.split('_').includes('true');
      const signature = (deleted ? 'deleted' : 'message') + '\u0000' + body;
      if (seen.get(id) === signature) return;

      pending.add(id);
      const record = {
        message_id: id,
        chat,
        sender: outgoing ? 'You' : senderOf(prefix, chat),
        body,
        timestamp: cutCodePoints(prefix, TIMESTAMP_LIMIT),
        outgoing,
        deleted,
        source: 'dom',
      };
      Promise.resolve(archiveSnapshot(record))
        .then((answer) => {
          if (answer === true) remember(id, signature);
          else pauseUntil = Date.now() + PAUSE_MS;
        }, () => {
          pauseUntil = Date.now() + PAUSE_MS;
        })
        .finally(() => pending.delete(id));
    }

    function scan() {
      scanTimer = null;
      if (Date.now() < pauseUntil) return;
      const handled = new Set();
      const chat = currentChatName(); // the page cannot change during one scan
      const textEls = document.querySelectorAll(TEXT_SELECTOR);
      for (const textEl of textEls) {
        const row = rowOf(textEl) || textEl;
        if (handled.has(row)) continue;
        handled.add(row);
        captureRow(row, textEl, chat);
      }
      const recalled = document.querySelectorAll(RECALLED_SELECTOR);
      for (const icon of recalled) {
        const row = rowOf(icon);
        if (!row || handled.has(row)) continue;
        handled.add(row);
        captureRow(row, null, chat);
      }
      if (!diagnosticDone) {
        diagnosticDone = true;
        const dataIds = document.querySelectorAll('[data-id]').length;
        invoke('dlog', {
          msg: 'archive: scan text_nodes=' + textEls.length + ' data_ids=' + dataIds +
            ' recalled=' + recalled.length,
        });
      }
    }

    function schedule() {
      if (scanTimer) return;
      scanTimer = setTimeout(scan, SCAN_DELAY_MS);
    }

    function start() {
      if (!document.body) return;
      new MutationObserver(schedule).observe(document.body, {
        childList: true,
        characterData: true,
        subtree: true,
      });
      setInterval(schedule, POLL_MS);
      schedule();
    }

    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  } catch (e) {
    // Capture is optional: the rest of the page script goes on without it.
  }
})();
