// Chat-list rail: the web client's left navigation column becomes a fixed 85-pixel rail
// with the "Chats" control on top and one named button per chat list under it. The rail
// only mirrors the web client: counts, names and the selection are read from its own
// (hidden) controls, and every button acts by clicking the hidden control. Custom lists
// show their names and counters only inside the web client's list menu, so that menu is
// opened invisibly from time to time ("probe") and read.
(function chatListRail() {
  'use strict';
  try {
    const NAV_NAMES = ['Chats', 'Calls', 'Status', 'Channels', 'Communities', 'Tools', 'Advertise', 'Media',
      'Settings', 'Profile'];
    const EXPECTED_LISTS = ['Groups', 'New order', 'New customer', 'Paid', 'Pending payment', 'Order complete',
      'Important', 'Follow up', 'Lead', 'Test'];
    const NEVER_SHOWN = new Set(['groups', 'группы', 'unread', 'непрочитанные']);
    const BUILT_IN = new Set(['all', 'все', 'все чаты', 'unread', 'непрочитанные', 'favourite', 'favourites',
      'favorite', 'favorites', 'избранное']);
    const STRIP_WORDS = ['all', 'unread', 'favourites', 'все', 'непрочитанные', 'избранное'];
    const MENU_MARKERS = ['New list', 'Новый список'];
    const ALL_CHATS = 'Все чаты';
    const UNREAD = 'Непрочитанные';
    const FAVOURITES = 'Избранное';

    const UPDATE_DELAY_MS = 100;
    const PERIODIC_MS = 5000;
    const TYPING_GUARD_MS = 2500;
    const PROBE_INTERVAL_MS = 15000;
    const SETTLE_MS = 180;
    const PROBE_TIMEOUT_MS = 1200;
    const TIMEOUT_LOG_LIMIT = 3;

    const RAIL_WIDTH = 85;
    const RAIL_BACKGROUND = '#202c33';
    const CONTROL_SELECTOR = 'button, [role="button"], [role="tab"], [aria-label], [title]';
    const MENU_ITEM_SELECTOR = '[role="menuitem"], [role="menuitemradio"], [role="option"], button, a[href], ' +
      'input, select, textarea, [tabindex]';

    const ATTR = {
      hidden: 'data-orlenta-hidden-chat-ui',
      shell: 'data-orlenta-nav-rail',
      rail: 'data-orlenta-nav-rail-inner',
      overlay: 'data-orlenta-root-rail',
      proxy: 'data-orlenta-chats-proxy',
      markup: 'data-orlenta-markup',
      panel: 'data-orlenta-lists-panel',
      signature: 'data-orlenta-lists-signature',
      badge: 'data-orlenta-total-unread',
      wired: 'data-orlenta-all-chats-wired',
    };
    const STYLE_ID = 'orlenta-nav-rail-chrome';

    // --- reading the web client's page ---------------------------------------------------
    const collapse = (text) => String(text || '').replace(/\s+/g, ' ').trim();
    const withoutBidiMarks = (text) => String(text || '').replace(/[\u200e\u200f]/g, '');
    const nameOf = (el) =>
      collapse(el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent);
    const ours = (el) => !!el.closest(`[${ATTR.overlay}]`);
    const isSelected = (el) =>
      !!el && (el.getAttribute('aria-selected') === 'true' || el.getAttribute('aria-checked') === 'true');
    const rectOf = (el) => el.getBoundingClientRect();
    const lower = (text) => text.toLowerCase();
    const isNeverShown = (label) => NEVER_SHOWN.has(lower(label));
    const isBuiltIn = (label) => BUILT_IN.has(lower(label));
    const isIconName = (text) => /^(ic-|ic_|wa-)/.test(text) || text === 'payment-send';

    // The first control in the page with each wanted name.
    function findControls(names) {
      const wanted = new Set(names);
      const found = new Map();
      for (const el of document.querySelectorAll(CONTROL_SELECTOR)) {
        if (found.size === wanted.size) break;
        const name = nameOf(el);
        if (wanted.has(name) && !found.has(name) && !ours(el)) found.set(name, el);
      }
      return found;
    }

    const words = (text) => lower(text).split(/[^\p{L}\p{N}]+/u).filter(Boolean);

    const isNamedStrip = (el) => el.getAttribute('aria-label') === 'chat-list-filters';
    const isWordStrip = (el) => STRIP_WORDS.some((w) => words(nameOf(el)).includes(w));

    // The named strip found last is kept while it stays in the page, a search of the whole
    // page less; one found by its words is looked for again, as a named one wins over it.
    let knownStrip = null;

    function findStrip() {
      if (knownStrip && knownStrip.isConnected && isNamedStrip(knownStrip)) return knownStrip;
      knownStrip = document.querySelector('[aria-label="chat-list-filters"]') ||
        [...document.querySelectorAll('[role="tablist"]')].find(isWordStrip) || null;
      return knownStrip;
    }

    const withoutCounter = (name) => name.replace(/\s*\d+$/, '');

    function tabLabel(tab) {
      let name = withoutCounter(nameOf(tab));
      const unread = /^(unread|непрочитанные)\d+$/i.exec(name);
      if (unread) name = unread[1];
      if (!name) return null;
      if (/^ic-/.test(name) && /arrow|drop/.test(name)) return null;
      const key = lower(name);
      if (key === 'all' || key === 'все') return ALL_CHATS;
      if (key === 'unread') return UNREAD;
      if (['favourite', 'favourites', 'favorite', 'favorites'].includes(key)) return FAVOURITES;
      return name;
    }

    function counterOf(el) {
      const leaves = [...el.querySelectorAll('*')].filter((d) => d.childElementCount === 0);
      for (let i = leaves.length - 1; i >= 0; i--) {
        const text = leaves[i].textContent.trim();
        if (/^\d+$/.test(text)) return text;
      }
      const end = /\s(\d+)$/.exec(collapse(el.textContent));
      return end ? end[1] : '';
    }

    // The web client's list-menu opener: the last tab, named after an active custom list.
    function dropdownTab(tabs) {
      const last = tabs[tabs.length - 1];
      if (!last) return null;
      if (tabs.length >= 4 || !tabLabel(last) || EXPECTED_LISTS.includes(withoutCounter(nameOf(last)))) return last;
      for (let i = tabs.length - 1; i >= 0; i--) if (!tabLabel(tabs[i])) return tabs[i];
      return null;
    }

    function tabsOf(strip) {
      return strip ? [...strip.querySelectorAll('[role="tab"]')] : [];
    }

    function listMenu() {
      for (const el of document.querySelectorAll('[role="menu"], [role="listbox"], [role="dialog"], [role="application"]')) {
        if (el.hidden || el.closest('[hidden]') || ours(el)) continue;
        const text = el.textContent;
        if (MENU_MARKERS.some((m) => text.includes(m))) return el;
      }
      return null;
    }

    // --- changing the page --------------------------------------------------------------
    function hide(el) {
      if (!el) return;
      if (!el.hidden) el.hidden = true;
      if (el.style.getPropertyValue('display') !== 'none' || el.style.getPropertyPriority('display') !== 'important')
        el.style.setProperty('display', 'none', 'important');
      if (el.getAttribute(ATTR.hidden) !== 'true') el.setAttribute(ATTR.hidden, 'true');
    }

    function setStyles(el, styles) {
      for (const [property, value] of Object.entries(styles)) {
        if (el.style.getPropertyValue(property) !== value || el.style.getPropertyPriority(property) !== 'important')
          el.style.setProperty(property, value, 'important');
      }
    }

    function mark(el, attr, value = 'true') {
      if (el.getAttribute(attr) !== value) el.setAttribute(attr, value);
    }

    function setText(el, text) {
      if (el.textContent !== text) el.textContent = text;
    }

    const fixedWidth = {
      width: `${RAIL_WIDTH}px`, 'min-width': `${RAIL_WIDTH}px`, 'max-width': `${RAIL_WIDTH}px`,
      'flex-basis': `${RAIL_WIDTH}px`,
    };

    function nearestCommonAncestor(elements) {
      let common = elements[0].parentElement;
      while (common && !elements.every((el) => common.contains(el))) common = common.parentElement;
      return common;
    }

    // Track lists split at top-level blanks: "72px minmax(0, 1fr)" is two tracks.
    function splitTracks(text) {
      const tracks = [];
      let depth = 0;
      let current = '';
      for (const ch of String(text).trim()) {
        if (ch === '(' || ch === '[') depth++;
        if (ch === ')' || ch === ']') depth--;
        if (/\s/.test(ch) && depth === 0) {
          if (current) tracks.push(current);
          current = '';
        } else {
          current += ch;
        }
      }
      if (current) tracks.push(current);
      return tracks;
    }

    // A page whose window has no size yet (never shown) lays itself out in an empty viewport:
    // whatever is measured there is wrong once the window shows.
    const viewportEmpty = () => !window.innerWidth || !window.innerHeight;
    const viewportSize = () => `${window.innerWidth}x${window.innerHeight}`;

    // The grid narrowed last time, the viewport it was measured in and the columns it had of
    // its own: while it still holds our first track in that viewport, reading the computed
    // styles of the shell's ancestors again (a style recalculation) is not needed. In another
    // viewport its own columns come back for a moment, to be measured there.
    let narrowedGrid = null;
    let narrowedIn = '';
    let gridOwnColumns = null;

    const holdsOurColumns = (grid) =>
      grid.style.getPropertyValue('grid-template-columns').startsWith(`${RAIL_WIDTH}px `);

    function giveBackColumns() {
      if (!narrowedGrid || !holdsOurColumns(narrowedGrid)) return;
      const { value, priority } = gridOwnColumns;
      if (value) narrowedGrid.style.setProperty('grid-template-columns', value, priority);
      else narrowedGrid.style.removeProperty('grid-template-columns');
    }

    function narrowGrid(shell) {
      if (narrowedGrid && narrowedGrid.contains(shell) && holdsOurColumns(narrowedGrid) &&
        narrowedIn === viewportSize()) return;
      giveBackColumns();
      narrowedGrid = null;
      let el = shell.parentElement;
      for (let i = 0; el && i < 5; i++, el = el.parentElement) {
        const style = getComputedStyle(el);
        if (!/grid/.test(style.display)) continue;
        const tracks = splitTracks(style.gridTemplateColumns);
        const first = /^(\d+(?:\.\d+)?)px$/.exec(tracks[0] || '');
        if (!first || Number(first[1]) < 36 || Number(first[1]) > 200) continue;
        // A browser answers the tracks resolved to pixels; written back as they are, they would
        // freeze the columns at today's window width (and overflow by the rail's extra width).
        // As shares of what the rail leaves, they keep their proportions and follow the window.
        const rest = tracks.slice(1);
        const resolved = rest.length > 0 && rest.every((track) => /^\d+(?:\.\d+)?px$/.test(track));
        const others = resolved ? rest.map((track) => `minmax(0, ${parseFloat(track)}fr)`) : rest;
        gridOwnColumns = {
          value: el.style.getPropertyValue('grid-template-columns'),
          priority: el.style.getPropertyPriority('grid-template-columns'),
        };
        setStyles(el, { 'grid-template-columns': [`${RAIL_WIDTH}px`, ...others].join(' ') });
        narrowedGrid = el;
        narrowedIn = viewportSize();
        return;
      }
    }

    function addChromeStyle() {
      if (document.getElementById(STYLE_ID)) return;
      const style = document.createElement('style');
      style.id = STYLE_ID;
      style.textContent = [
        `[${ATTR.shell}], [${ATTR.shell}] *, [${ATTR.overlay}], [${ATTR.overlay}] * { scrollbar-width: none !important; }`,
        `[${ATTR.shell}] ::-webkit-scrollbar, [${ATTR.overlay}] ::-webkit-scrollbar { display: none !important; }`,
        `[${ATTR.shell}] *, [${ATTR.overlay}] * { outline: none !important; }`,
        `[${ATTR.shell}]::before, [${ATTR.shell}]::after, [${ATTR.rail}]::before, [${ATTR.rail}]::after { display: none !important; }`,
      ].join('\n');
      (document.head || document.documentElement).appendChild(style);
    }

    let layoutLogged = false;

    function logLayout(rail) {
      if (layoutLogged) return;
      layoutLogged = true;
      const parts = [];
      let el = rail.parentElement;
      for (let depth = 1; el && depth <= 7; depth++, el = el.parentElement) {
        const r = rectOf(el);
        const s = getComputedStyle(el);
        parts.push(`${depth} ${Math.round(r.width)}x${Math.round(r.height)} ${s.display} ` +
          `cols=${s.gridTemplateColumns || '-'} flex=${s.flex || '-'}`);
      }
      invoke('dlog', { msg: cutText('lists: rail layout ' + parts.join(' | '), 900) });
    }

    // The highest element around a navigation control that holds only that control.
    function controlBox(control, rail, chats, railWidth) {
      let el = control;
      for (let parent = el.parentElement; parent && parent !== rail; parent = parent.parentElement) {
        if (parent.contains(chats)) break;
        const r = rectOf(parent);
        if (r.width > railWidth + 16 || r.height > 104) break;
        el = parent;
      }
      return el;
    }

    // --- the rail -----------------------------------------------------------------------
    let cache = EXPECTED_LISTS.map((label) => ({ label, count: '', colour: '', selected: false }));
    let updatePending = false;
    let probe = null;
    let lastProbeEnd = -Infinity;
    let probeFailures = 0;
    let timeoutLogs = 0;
    let lastLoggedSize = -1;
    let lastInput = -Infinity;

    function scheduleUpdate() {
      if (updatePending) return;
      updatePending = true;
      setTimeout(() => {
        updatePending = false;
        try {
          update();
        } catch (e) {}
      }, UPDATE_DELAY_MS);
    }

    function clickTabLabelled(label) {
      const tab = tabsOf(findStrip()).find((t) => tabLabel(t) === label);
      if (tab) tab.click();
    }

    function update() {
      const strip = findStrip();
      const tabs = tabsOf(strip);
      if (!strip || !tabs.length) return;
      if (!probe) hide(strip);
      const controls = findControls([...NAV_NAMES, 'Archived', 'Архив']);
      hide(controls.get('Archived') || controls.get('Архив'));

      if (viewportEmpty()) return;  // the resize to come lays the rail out

      const nav = NAV_NAMES.map((n) => controls.get(n)).filter(Boolean);
      const chats = controls.get('Chats');
      if (!chats || nav.length < 4) return;
      const rail = nearestCommonAncestor(nav);
      if (!rail) return;
      const railRect = rectOf(rail);
      if (railRect.width < 36 || railRect.width > 190 || railRect.height < 240) return;

      let shell = rail;
      for (let parent = rail.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const r = rectOf(parent);
        if (Math.abs(r.left - railRect.left) > 24 || r.height < 0.9 * railRect.height || r.width > 200) break;
        shell = parent;
      }
      logLayout(rail);

      for (const control of nav) if (control !== chats) hide(controlBox(control, rail, chats, railRect.width));

      const ancestors = [];
      for (let el = rail.parentElement, i = 0; el && el !== document.body && i < 8; el = el.parentElement, i++) {
        const r = rectOf(el);
        if (Math.abs(r.left - railRect.left) > 24 || r.width > 200) break;
        ancestors.push(el);
      }
      mark(shell, ATTR.shell);
      mark(rail, ATTR.rail);
      addChromeStyle();
      setStyles(shell, {
        ...fixedWidth, overflow: 'visible', background: RAIL_BACKGROUND, border: 'none', 'box-shadow': 'none',
      });
      for (const el of ancestors) setStyles(el, fixedWidth);
      narrowGrid(shell);

      const shellRect = rectOf(shell);
      const chatsRect = rectOf(chats);
      centreChats(chats, chatsRect, shellRect);
      const total = totalUnread(rail, chats, chatsRect);
      wireChats(chats);
      const overlay = renderOverlay(shellRect);
      renderChatsProxy(overlay, chats, chatsRect, shellRect, total);
      const panel = renderPanelFrame(overlay, chatsRect, shellRect);
      renderPanel(panel, tabs);

      if (Date.now() - lastProbeEnd >= PROBE_INTERVAL_MS) beginProbe({ background: true });
    }

    // The control's own box, without the shift it carries now: the web client may have
    // drawn it anew since the last update, without ours.
    function centreChats(chats, chatsRect, shellRect) {
      const style = getComputedStyle(chats);
      const present = style.position === 'relative' ? parseFloat(style.left) || 0 : 0;
      const naturalCentre = chatsRect.left - present + chatsRect.width / 2;
      const shift = Math.round(shellRect.left + RAIL_WIDTH / 2 - naturalCentre);
      setStyles(chats, { position: 'relative', left: `${shift}px`, 'z-index': '2' });
    }

    // The web client's total unread number: the digits nearest to the "Chats" control.
    function totalUnread(rail, chats, chatsRect) {
      const cx = chatsRect.left + chatsRect.width / 2;
      const cy = chatsRect.top + chatsRect.height / 2;
      let best = null;
      let bestDistance = Infinity;
      for (const el of rail.querySelectorAll('*')) {
        if (el.childElementCount || !/^\d+$/.test(el.textContent.trim())) continue;
        const r = rectOf(el);
        if (!r.width || !r.height) continue;
        const distance = Math.hypot(r.left + r.width / 2 - cx, r.top + r.height / 2 - cy);
        if (distance < bestDistance) {
          best = el.textContent.trim();
          bestDistance = distance;
        }
      }
      return best;
    }

    function wireChats(chats) {
      if (chats.getAttribute(ATTR.wired) === 'true') return;
      chats.setAttribute(ATTR.wired, 'true');
      chats.addEventListener('click', () => setTimeout(() => clickTabLabelled(ALL_CHATS), 0));
    }

    let overlay = null;

    function renderOverlay(shellRect) {
      if (!overlay || !overlay.isConnected) {
        overlay = document.createElement('div');
        overlay.setAttribute(ATTR.overlay, 'true');
        (document.body || document.documentElement).appendChild(overlay);
      }
      setStyles(overlay, {
        position: 'fixed', left: `${Math.round(shellRect.left)}px`, top: `${Math.round(shellRect.top)}px`,
        height: `${Math.round(shellRect.height)}px`, width: `${RAIL_WIDTH}px`, 'z-index': '2147483646',
        overflow: 'hidden', background: RAIL_BACKGROUND,
      });
      return overlay;
    }

    function renderChatsProxy(overlay, chats, chatsRect, shellRect, total) {
      let proxy = overlay.querySelector(`[${ATTR.proxy}]`);
      if (!proxy) {
        proxy = document.createElement('div');
        proxy.setAttribute(ATTR.proxy, 'true');
        proxy.setAttribute('role', 'button');
        proxy.setAttribute('aria-label', 'Chats');
        proxy.tabIndex = 0;
        proxy.addEventListener('click', () => {
          const real = findControls(['Chats']).get('Chats');
          if (real) real.click();
        });
        overlay.prepend(proxy);
      }
      const markup = chats.innerHTML;
      if (proxy.getAttribute(ATTR.markup) !== markup) {
        proxy.setAttribute(ATTR.markup, markup);
        const copy = document.createElement('div');
        copy.innerHTML = markup;
        for (const el of copy.querySelectorAll('[id]')) el.removeAttribute('id');
        // Our badge shows the count; the copied one would double it.
        for (const el of copy.querySelectorAll('*'))
          if (!el.childElementCount && /^\d+$/.test(el.textContent.trim())) el.remove();
        const badge = proxy.querySelector(`[${ATTR.badge}]`);
        proxy.replaceChildren(...copy.childNodes);
        if (badge) proxy.appendChild(badge);
      }
      const style = getComputedStyle(chats);
      setStyles(proxy, {
        position: 'absolute', top: `${Math.round(chatsRect.top - shellRect.top)}px`, left: '50%',
        transform: 'translateX(-50%)', width: `${Math.round(chatsRect.width)}px`,
        height: `${Math.round(chatsRect.height)}px`, display: 'flex', 'align-items': 'center',
        'justify-content': 'center', 'border-radius': style.borderRadius || '0',
        background: style.backgroundColor || 'transparent', color: style.color || '#e9edef', cursor: 'pointer',
      });
      let badge = proxy.querySelector(`[${ATTR.badge}]`);
      if (!badge) {
        badge = document.createElement('span');
        badge.setAttribute(ATTR.badge, 'true');
        setStyles(badge, {
          position: 'absolute', top: '-4px', right: '-6px', 'min-width': '18px', height: '18px', padding: '0 5px',
          'box-sizing': 'border-box', 'border-radius': '9px', background: '#00a884', color: '#111b21',
          font: '700 11px/18px system-ui, sans-serif', 'text-align': 'center',
        });
        proxy.appendChild(badge);
      }
      setText(badge, total || '');
      setStyles(badge, { display: total ? 'block' : 'none' });
    }

    function renderPanelFrame(overlay, chatsRect, shellRect) {
      let panel = overlay.querySelector(`[${ATTR.panel}]`);
      if (!panel) {
        panel = document.createElement('div');
        panel.setAttribute(ATTR.panel, 'true');
        overlay.appendChild(panel);
      }
      const top = Math.max(64, Math.round(chatsRect.bottom - shellRect.top + 8));
      setStyles(panel, {
        position: 'absolute', top: `${top}px`, bottom: '0', left: '0', width: `${RAIL_WIDTH}px`,
        display: 'flex', 'flex-direction': 'column', gap: '4px', padding: '8px 5px', 'box-sizing': 'border-box',
        'overflow-y': 'auto', 'overflow-x': 'hidden',
      });
      return panel;
    }

    // --- the list buttons -----------------------------------------------------------------
    function panelEntries(tabs) {
      const dropdown = dropdownTab(tabs);
      const entries = [];
      let activeCustom = null;
      for (const tab of tabs) {
        if (tab === dropdown) continue;
        const plain = withoutCounter(nameOf(tab));
        if (EXPECTED_LISTS.includes(plain)) {
          if (isSelected(tab)) activeCustom = plain;
          continue;
        }
        const label = tabLabel(tab);
        if (!label || label === ALL_CHATS || isNeverShown(label)) continue;
        entries.push({ custom: false, label, count: counterOf(tab), colour: '', selected: isSelected(tab) });
      }
      const dropdownSelected = isSelected(dropdown);
      for (const cached of cache) {
        if (isNeverShown(cached.label)) continue;
        const selected = activeCustom ? cached.label === activeCustom : dropdownSelected && cached.selected;
        entries.push({ custom: true, label: cached.label, count: cached.count, colour: cached.colour, selected });
      }
      return entries;
    }

    function renderPanel(panel, tabs) {
      const entries = panelEntries(tabs);
      const signature = JSON.stringify(entries.map((e) => [e.custom, e.label, e.count, e.colour, e.selected]));
      if (panel.getAttribute(ATTR.signature) === signature) return;
      panel.setAttribute(ATTR.signature, signature);
      panel.replaceChildren(...entries.map(listButton));
    }

    const SVG_NS = 'http://www.w3.org/2000/svg';
    const STAR = 'M12 2.5l2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z';
    const FOLDER = 'M3 6.5A1.5 1.5 0 0 1 4.5 5h4.6l2 2.2h8.4A1.5 1.5 0 0 1 21 8.7v9.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z';

    function listIcon(entry) {
      const box = document.createElement('span');
      setStyles(box, { position: 'relative', display: 'block', width: '38px', height: '31px', 'flex-shrink': '0' });
      const svg = document.createElementNS(SVG_NS, 'svg');
      svg.setAttribute('viewBox', '0 0 24 24');
      svg.setAttribute('width', '38');
      svg.setAttribute('height', '31');
      svg.setAttribute('aria-hidden', 'true');
      const path = document.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', entry.label === FAVOURITES ? STAR : FOLDER);
      path.setAttribute('fill', entry.colour || '#c7cdd1');
      svg.appendChild(path);
      box.appendChild(svg);
      if (entry.count) {
        const badge = document.createElement('span');
        badge.textContent = entry.count;
        setStyles(badge, {
          position: 'absolute', top: '-6px', right: '-8px', height: '21px', 'min-width': '21px', padding: '0 5px',
          'box-sizing': 'border-box', 'border-radius': '12px', background: '#00a884', color: '#111b21',
          font: '700 11px/17px system-ui, sans-serif', 'text-align': 'center', border: '2px solid #202c33',
        });
        box.appendChild(badge);
      }
      return box;
    }

    function listButton(entry) {
      const button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('aria-label', entry.count ? `${entry.label} ${entry.count}` : entry.label);
      button.setAttribute('aria-pressed', entry.selected ? 'true' : 'false');
      button.title = entry.label;
      setStyles(button, {
        height: '72px', width: '100%', 'flex-shrink': '0', display: 'flex', 'flex-direction': 'column',
        'align-items': 'center', 'justify-content': 'center', gap: '5px', padding: '7px 4px 6px',
        'box-sizing': 'border-box', 'border-radius': '10px', border: 'none', cursor: 'pointer',
        background: entry.selected ? '#2a3942' : 'transparent', color: '#e9edef',
        font: '500 11px/15px system-ui, -apple-system, sans-serif',
      });
      const name = document.createElement('span');
      name.textContent = entry.label;
      setStyles(name, {
        display: 'block', 'max-width': '100%', overflow: 'hidden', 'text-overflow': 'ellipsis', 'white-space': 'nowrap',
      });
      button.append(listIcon(entry), name);
      button.addEventListener('click', () => {
        if (entry.custom) beginProbe({ select: entry.label });
        else clickTabLabelled(entry.label);
      });
      return button;
    }

    // --- the probe --------------------------------------------------------------------------
    function showStripOffScreen(strip) {
      strip.hidden = false;
      setStyles(strip, {
        display: 'flex', 'flex-direction': 'row', position: 'fixed', left: '-10000px', top: '0', opacity: '0',
        'pointer-events': 'none',
      });
    }

    function hideStripAgain(strip) {
      for (const property of ['flex-direction', 'position', 'left', 'top', 'opacity', 'pointer-events'])
        strip.style.removeProperty(property);
      hide(strip);
    }

    function restoreFocus(el) {
      try {
        if (el && el.isConnected && typeof el.focus === 'function') el.focus({ preventScroll: true });
      } catch (e) {}
    }

    function beginProbe({ background = false, select = null }) {
      if (probe) return;
      if (background && Date.now() - lastInput < TYPING_GUARD_MS) return;
      const strip = findStrip();
      const tabs = tabsOf(strip);
      const opener = dropdownTab(tabs);
      if (!opener) return;
      showStripOffScreen(strip);
      const current = {
        opener, strip, previous: tabs.find(isSelected) || null, focused: document.activeElement, select,
        menu: null, settleTimer: null,
      };
      probe = current;
      setTimeout(() => probeTimedOut(current), PROBE_TIMEOUT_MS);
      opener.click();
      setTimeout(() => {
        if (probe === current && listMenu()) settleProbe();
      }, 0);
    }

    function settleProbe() {
      const current = probe;
      const menu = listMenu();
      if (!current || !menu) return;
      current.menu = menu;
      menu.style.setProperty('visibility', 'hidden', 'important');
      if (current.settleTimer) return;
      current.settleTimer = setTimeout(() => {
        if (probe === current && current.menu.isConnected) {
          try {
            finishProbe(current);
          } catch (e) {
            endProbe(current);
          }
        }
      }, SETTLE_MS);
    }

    function endProbe(current) {
      probe = null;
      lastProbeEnd = Date.now();
      hideStripAgain(current.strip);
      restoreFocus(current.focused);
    }

    function probeTimedOut(current) {
      if (probe !== current) return;
      endProbe(current);
      probeFailures++;
      if (timeoutLogs < TIMEOUT_LOG_LIMIT) {
        timeoutLogs++;
        invoke('dlog', { msg: 'lists: menu probe timed out' });
      }
    }

    function menuRowOf(node, menu) {
      let row = null;
      for (let el = node.parentElement; el && el !== menu && menu.contains(el); el = el.parentElement) {
        const r = rectOf(el);
        if (r.width >= 120 && r.height >= 24 && r.height <= 100) row = el;
      }
      return row || node.parentElement;
    }

    function colourOf(row) {
      for (const el of row.querySelectorAll('*')) {
        const r = rectOf(el);
        if (r.width < 8 || r.width > 26 || r.height < 8 || r.height > 26) continue;
        const colour = getComputedStyle(el).backgroundColor;
        if (colour && colour !== 'transparent' && !/^rgba\(.*,\s*0\)$/.test(colour)) return colour;
      }
      return '';
    }

    function stripCounter(label, count) {
      return count && label.endsWith(count) ? collapse(label.slice(0, -count.length)) : label;
    }

    function readMenu(menu) {
      const entries = new Map();
      const walker = document.createTreeWalker(menu, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = collapse(withoutBidiMarks(node.data));
        if (!text || /^\d+$/.test(text) || /^\d+\s+chats?$/i.test(text) || MENU_MARKERS.includes(text) ||
          isIconName(text)) continue;
        const row = menuRowOf(node, menu);
        const count = counterOf(row);
        const label = stripCounter(text, count);
        if (!label || entries.has(label)) continue;
        entries.set(label, { label, count, colour: colourOf(row), selected: isSelected(row), row });
      }
      for (const item of menu.querySelectorAll(MENU_ITEM_SELECTOR)) {
        let text = collapse(withoutBidiMarks(item.textContent));
        const first = text.split(' ')[0];
        if (isIconName(first)) text = collapse(text.slice(first.length));
        const count = counterOf(item);
        const entry = entries.get(stripCounter(text, count));
        if (!entry) continue;
        if (count) entry.count = count;
        const colour = colourOf(item);
        if (colour) entry.colour = colour;
        entry.selected = isSelected(item);
        entry.row = item;
      }
      return [...entries.values()];
    }

    function mergedCache(discovered) {
      const found = new Map(discovered.map((e) => [e.label, e]));
      const old = new Map(cache.map((e) => [e.label, e]));
      const plain = (e) => ({ label: e.label, count: e.count, colour: e.colour, selected: e.selected });
      const next = EXPECTED_LISTS.map((label) =>
        plain(found.get(label) || old.get(label) || { label, count: '', colour: '', selected: false }));
      const placed = new Set(EXPECTED_LISTS);
      for (const e of [...discovered, ...cache]) {
        if (placed.has(e.label)) continue;
        placed.add(e.label);
        next.push(plain(e));
      }
      return next;
    }

    function finishProbe(current) {
      const menu = current.menu;
      menu.style.setProperty('visibility', 'hidden', 'important');
      const discovered = readMenu(menu).filter((e) => !isBuiltIn(e.label));
      if (discovered.length) cache = mergedCache(discovered);
      probeFailures = 0;
      if (cache.length !== lastLoggedSize) {
        lastLoggedSize = cache.length;
        invoke('dlog', { msg: `lists: synced ${cache.length} custom entries` });
      }
      probe = null;
      lastProbeEnd = Date.now();

      const wanted = current.select ? discovered.find((e) => e.label === current.select) : null;
      if (wanted && wanted.row) {
        cache = cache.map((e) => ({ ...e, selected: e.label === wanted.label }));
        wanted.row.click();
      } else {
        current.opener.click();
        setTimeout(() => {
          if (current.previous && current.previous !== current.opener) current.previous.click();
        }, 0);
      }
      hideStripAgain(current.strip);
      restoreFocus(current.focused);
      scheduleUpdate();
    }

    // --- start ---------------------------------------------------------------------------
    function start() {
      document.addEventListener('input', () => { lastInput = Date.now(); }, true);
      new MutationObserver(() => {
        if (probe && listMenu()) settleProbe();
        scheduleUpdate();
      }).observe(document.documentElement, {
        attributes: true, attributeFilter: ['aria-selected', 'aria-checked'], childList: true, characterData: true,
        subtree: true,
      });
      window.addEventListener('resize', scheduleUpdate);
      setInterval(scheduleUpdate, PERIODIC_MS);
      scheduleUpdate();
    }

    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  } catch (e) {}
})();
