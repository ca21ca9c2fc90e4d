// Keyboard moves through the chat list: Ctrl+Alt+ArrowDown opens the next chat and
// Ctrl+Alt+ArrowUp the previous one, counted from the chat shown now.
(() => {
  'use strict';
  if (location.origin !== 'https://web.whatsapp.com') return;

  const PAGE = {
    chatList: '#pane-side',
    chatRow: '[role="listitem"], [role="row"]',
    rowTitle: 'span[title]',
    conversationTitle: '#main header span[title], #main header [data-testid="conversation-info-header-chat-title"]',
  };

  const titleOf = (element) => (element?.getAttribute('title') || '').trim();

  function rows() {
    const list = document.querySelector(PAGE.chatList);
    return list ? [...list.querySelectorAll(PAGE.chatRow)].filter((row) => row.querySelector(PAGE.rowTitle)) : [];
  }

  function open(row) {
    const clickable = row.querySelector('[tabindex]') || row;
    for (const type of ['mousedown', 'mouseup', 'click'])
      clickable.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));
    row.scrollIntoView?.({ block: 'nearest' });
  }

  function step(direction) {
    const all = rows();
    if (all.length === 0) return;
    const shown = titleOf(document.querySelector(PAGE.conversationTitle));
    const current = all.findIndex((row) => titleOf(row.querySelector(PAGE.rowTitle)) === shown);
    const next = current < 0 ? (direction > 0 ? 0 : all.length - 1) : current + direction;
    if (next >= 0 && next < all.length) open(all[next]);
  }

  document.addEventListener(
    'keydown',
    (event) => {
      if (!event.ctrlKey || !event.altKey || event.shiftKey || event.metaKey) return;
      const direction = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
      if (!direction) return;
      event.preventDefault();
      event.stopPropagation();
      step(direction);
    },
    true,
  );
})();
