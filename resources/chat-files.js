// Files in the account window: feedback and targets for files dragged in from the file
// manager (the application streams the dropped files into the chat that lies under the
// pointer), and notices for finished downloads with a way to show the file.
(() => {
  'use strict';
  if (location.origin !== 'https://web.whatsapp.com') return;

  // What we rely on in the web client's page, in one place so a page change is one edit.
  const PAGE = {
    chatList: '#pane-side',
    chatRow: '[role="listitem"], [role="row"]',
    rowTitle: 'span[title]',
    conversation: '#main',
    conversationTitle: 'header span[title], header [data-testid="conversation-info-header-chat-title"]',
    composer: 'footer [contenteditable="true"]',
  };
  const OPEN_TIMEOUT_MS = 3000;
  const NOTICE_MS = 10000;

  function invokeCommand(command, args, options) {
    const invoke = window.orlenta?.core?.invoke;
    if (typeof invoke !== 'function') return Promise.reject('unavailable');
    return invoke(command, args, options);
  }

  const titleOf = (element, selector) => {
    const text = element?.querySelector(selector)?.getAttribute('title');
    return text ? text.trim() : '';
  };

  // The chat open in the conversation panel, by its title ('' when none).
  const shownChat = () => titleOf(document.querySelector(PAGE.conversation), PAGE.conversationTitle);

  // The native side speaks in window pixels; the page may be zoomed.
  function pagePoint(x, y, windowWidth) {
    const scale = windowWidth > 0 && window.innerWidth > 0 ? window.innerWidth / windowWidth : 1;
    return [x * scale, y * scale];
  }

  // The chat under a point: a row of the chat list, or the open conversation.
  function chatAt(x, y, windowWidth) {
    if (![x, y].every(Number.isFinite)) return null;
    const [px, py] = pagePoint(x, y, windowWidth);
    const element = document.elementFromPoint(px, py);
    if (!element) return null;
    const row = element.closest(PAGE.chatRow);
    if (row && row.closest(PAGE.chatList)) {
      const chat = titleOf(row, PAGE.rowTitle);
      return chat ? { chat, row: true, element: row } : null;
    }
    const conversation = element.closest(PAGE.conversation);
    const chat = shownChat();
    return conversation && chat ? { chat, row: false, element: conversation } : null;
  }

  function findRow(chat) {
    const list = document.querySelector(PAGE.chatList);
    if (!list) return null;
    return [...list.querySelectorAll(PAGE.chatRow)].find((row) => titleOf(row, PAGE.rowTitle) === chat) || null;
  }

  const isTarget = (target) => !!target && typeof target.chat === 'string' && typeof target.row === 'boolean';

  function waitFor(test, timeoutMs) {
    return new Promise((resolve) => {
      const started = Date.now();
      const poll = () => {
        if (test()) resolve(true);
        else if (Date.now() - started >= timeoutMs) resolve(false);
        else setTimeout(poll, 100);
      };
      poll();
    });
  }

  // --- drop feedback ---------------------------------------------------------------
  let highlight = null;
  let highlightLabel = null;

  function showHighlight(found) {
    if (!highlight) {
      highlight = document.createElement('div');
      highlight.setAttribute('data-orlenta', 'drop-highlight');
      Object.assign(highlight.style, {
        position: 'fixed', zIndex: '2147483647', pointerEvents: 'none', boxSizing: 'border-box',
        border: '2px solid #25d366', borderRadius: '8px', background: 'rgba(37, 211, 102, 0.10)',
        display: 'flex', alignItems: 'flex-end', justifyContent: 'center', padding: '6px',
      });
      // The tint lets the page's theme through; the label brings its own solid colours so it
      // reads on the light and the dark theme alike.
      highlightLabel = document.createElement('span');
      Object.assign(highlightLabel.style, {
        font: '600 13px system-ui, sans-serif', color: '#042f1a', background: '#25d366',
        borderRadius: '12px', padding: '4px 10px', maxWidth: '100%', overflow: 'hidden',
        textOverflow: 'ellipsis', whiteSpace: 'nowrap',
      });
      highlight.appendChild(highlightLabel);
      document.documentElement.appendChild(highlight);
    }
    const box = found.element.getBoundingClientRect();
    Object.assign(highlight.style, {
      left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`,
    });
    highlightLabel.textContent = `Drop to send to ${found.chat}`;
  }

  function removeHighlight() {
    highlight?.remove();
    highlight = null;
    highlightLabel = null;
  }

  // Called with a point while files hover over the window, and without one when they leave.
  window.__orlentaFileHover = (...point) => {
    if (point.length === 0) return removeHighlight();
    const found = chatAt(...point);
    if (found) showHighlight(found);
    else removeHighlight();
  };

  window.__orlentaFileTarget = (x, y, w) => {
    const found = chatAt(x, y, w);
    return found ? { chat: found.chat, row: found.row } : null;
  };

  window.__orlentaOpenFileTarget = async (target) => {
    if (!isTarget(target)) return false;
    if (shownChat() === target.chat) return true;
    // A conversation target only holds while that chat is still the one shown.
    if (!target.row) return false;
    const row = findRow(target.chat);
    if (!row) return false;
    const clickable = row.querySelector('[tabindex]') || row;
    for (const type of ['mousedown', 'mouseup', 'click'])
      clickable.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));
    return waitFor(() => shownChat() === target.chat, OPEN_TIMEOUT_MS);
  };

  window.__orlentaFileTargetReady = (target) =>
    isTarget(target) && shownChat() === target.chat && !!document.querySelector(`${PAGE.conversation} ${PAGE.composer}`);

  // --- download notices ------------------------------------------------------------
  let noticeBox = null;

  function notice(text, action) {
    if (!noticeBox || !noticeBox.isConnected) {
      noticeBox = document.createElement('div');
      noticeBox.setAttribute('data-orlenta', 'notices');
      Object.assign(noticeBox.style, {
        position: 'fixed', right: '16px', bottom: '16px', zIndex: '2147483647', display: 'flex',
        flexDirection: 'column', gap: '8px', maxWidth: '360px',
      });
      document.documentElement.appendChild(noticeBox);
    }
    const item = document.createElement('div');
    item.setAttribute('role', 'status');
    // Each new text gets the notice's full time from when it shows.
    let hideTimer = 0;
    const showFully = () => {
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => item.remove(), NOTICE_MS);
    };
    Object.assign(item.style, {
      background: '#1f2c34', color: '#e9edef', borderRadius: '8px', padding: '10px 12px',
      font: '13px system-ui, sans-serif', boxShadow: '0 2px 8px rgba(0, 0, 0, 0.3)',
    });
    const message = document.createElement('div');
    message.textContent = text;
    item.appendChild(message);
    if (action) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = action.label;
      Object.assign(button.style, {
        marginTop: '6px', background: 'transparent', color: '#25d366', border: '0', padding: '0',
        font: '600 13px system-ui, sans-serif', cursor: 'pointer',
      });
      button.addEventListener('click', () => action.run({ item, message, button, showFully }));
      item.appendChild(button);
    }
    noticeBox.appendChild(item);
    showFully();
    return item;
  }

  const REVEAL_ERRORS = {
    missing: 'The file was moved or deleted.',
    locked: 'Unlock Orlenta Archive to show the file.',
    'not shown': 'No file manager could show the file or its folder.',
  };

  window.__orlentaDownloaded = (record) => {
    if (!record || !Number.isSafeInteger(record.id) || typeof record.name !== 'string') return;
    notice(`Saved “${record.name}” to your Downloads folder.`, {
      label: 'Show in file manager',
      run: ({ item, message, button, showFully }) => {
        button.disabled = true;
        showFully();
        invokeCommand('reveal_download', { id: record.id }).then(
          () => item.remove(),
          (error) => {
            message.textContent = REVEAL_ERRORS[String(error?.message ?? error)] || 'The file can no longer be shown.';
            button.remove();
            showFully();
          },
        );
      },
    });
  };

  window.__orlentaDownloadFailed = (url) => {
    if (typeof url !== 'string') return;
    notice('A download failed. Please try again.');
  };
})();
