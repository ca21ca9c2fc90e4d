'use strict';
// The web client's navigation column, filter strip and list menu, enough to drive the
// chat-list rail: boxes come from each element's data-rect ("left,top,width,height"), and
// the controls behave like the web client's (tabs select, the opener opens the menu, a
// menu row selects its list). `web.clicks` records what was clicked, in order.
const { loadMainScript, flush } = require('../support/main_script');

const NAV = ['Chats', 'Status', 'Channels', 'Communities', 'Settings', 'Profile'];
const TABS = ['Все', 'Непрочитанные 3', 'Избранное 2', 'Группы'];

function html({ navNames = NAV, strip = true, stripLabel = 'chat-list-filters', tabNames = TABS, rows = 3,
  columns = '72px minmax(0, 1fr) 2fr' } = {}) {
  const items = navNames.map((name, i) => {
    const y = 8 + i * 60;
    const count = name === 'Chats' ? `<span data-rect="44,${y + 2},18,18">7</span>` : '';
    return `<div id="item-${name.toLowerCase()}" data-rect="4,${y},64,56">` +
      `<button type="button" aria-label="${name}" data-rect="12,${y + 4},48,48">${name[0]}${count}</button></div>`;
  }).join('');
  const tabs = tabNames.map((name) =>
    `<button type="button" role="tab" aria-selected="${name === tabNames[0]}" data-name="${name.split(' ')[0]}">` +
    `${name.replace(/ (\d+)$/, ' <span>$1</span>')}</button>`).join('');
  const opener = '<button type="button" role="tab" aria-selected="false" aria-label="ic-arrow-drop-down" id="opener" ' +
    'data-name="opener"><span data-icon="ic-arrow-drop-down"></span></button>';
  const label = stripLabel ? ` aria-label="${stripLabel}"` : ' aria-label="All Unread Favourites"';
  const chatRows = Array.from({ length: rows }, (_, i) =>
    `<div role="listitem"><div tabindex="-1"><span title="Chat ${i}">Chat ${i}</span>` +
    `<span aria-label="${i % 7} unread messages">${i % 7}</span></div></div>`).join('');
  return `<!doctype html><html><head><title>WhatsApp</title></head><body>
    <div id="app" style="display:grid;grid-template-columns:${columns}" data-rect="0,0,1280,800">
      <header id="shell" data-rect="0,0,72,800"><div id="nav" data-rect="4,0,64,780">${items}</div></header>
      <div id="side">
        ${strip ? `<div id="filters" role="tablist"${label}>${tabs}${opener}</div>` : ''}
        <button type="button" id="archived" aria-label="Архив">Архив</button>
        <div id="pane-side" role="grid">${chatRows}</div>
      </div>
      <footer><textarea id="composer"></textarea></footer>
    </div></body></html>`;
}

const MENU = `
  <ul data-rect="100,100,220,240">
    <li role="menuitem" tabindex="0" data-rect="100,100,220,40" data-list="New order">
      <span class="colour" style="background:#53bdeb" data-rect="110,114,12,12"></span>
      <span>ic-label</span><span>\u200eNew order</span><span>4</span></li>
    <li role="menuitem" tabindex="0" data-rect="100,140,220,40" data-list="Paid">
      <span class="colour" style="background:#ffbc38" data-rect="110,154,12,12"></span><span>Paid</span><span>1</span></li>
    <li role="menuitem" tabindex="0" data-rect="100,180,220,40" data-list="Suppliers">
      <span>Suppliers</span><span>12 chats</span></li>
    <li role="menuitem" tabindex="0" data-rect="100,220,220,40" data-list="Favourites">
      <span>Favourites</span><span>2</span></li>
    <li role="menuitem" tabindex="0" data-rect="100,260,220,40"><span data-icon="plus">ic-plus</span><span>New list</span></li>
  </ul>`;

// A relatively positioned element moves its box and everything in it, as in a browser.
function shiftOf(el) {
  let shift = 0;
  for (let e = el; e; e = e.parentElement)
    if (e.style && e.style.position === 'relative') shift += parseFloat(e.style.left) || 0;
  return shift;
}

function stubLayout(window) {
  window.Element.prototype.getBoundingClientRect = function () {
    const [natural, top, width, height] = (this.getAttribute('data-rect') || '0,0,0,0').split(',').map(Number);
    const left = natural + shiftOf(this);
    return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top };
  };
}

// A browser's viewport for the grid: its computed columns are the page's own resolved to
// pixels in the window's width ("72px 340px 1fr" in 1280 is "72px 340px 868px"), until the
// rail has written its own. An empty viewport (a window never shown) leaves nothing to 1fr.
function stubViewport(window, [width, height]) {
  window.innerWidth = width;
  window.innerHeight = height;
  const computed = window.getComputedStyle.bind(window);
  window.getComputedStyle = (el, ...rest) => {
    const style = computed(el, ...rest);
    const own = el.style && el.style.getPropertyValue('grid-template-columns');
    if (!own || own.startsWith('85px')) return style;
    const tracks = own.split(' ');
    const fixed = tracks.filter((track) => track.endsWith('px')).reduce((sum, track) => sum + parseFloat(track), 0);
    const resolved = tracks.map((track) => (track === '1fr' ? `${Math.max(0, window.innerWidth - fixed)}px` : track));
    return new Proxy(style, {
      get: (target, key) => (key === 'gridTemplateColumns' ? resolved.join(' ') : target[key]),
    });
  };
}

// The window takes a new size, as a browser tells its page.
function resize(page, width, height) {
  page.window.innerWidth = width;
  page.window.innerHeight = height;
  page.window.dispatchEvent(new page.window.Event('resize'));
}

async function railPage(options = {}) {
  const { menuOpens = true, viewport = null } = options;
  const prepare = (window) => {
    stubLayout(window);
    if (viewport) stubViewport(window, viewport);
  };
  const page = loadMainScript({ html: html(options), prepare });
  const d = page.document;
  const clicks = [];
  const tabs = () => [...d.querySelectorAll('[role="tab"]')];
  const select = (tab) => tabs().forEach((t) => t.setAttribute('aria-selected', String(t === tab)));
  let menu = null;
  const closeMenu = () => {
    if (menu) menu.remove();
    menu = null;
  };

  for (const tab of tabs()) {
    tab.addEventListener('click', () => {
      clicks.push(tab.getAttribute('data-name'));
      if (tab.id !== 'opener') return select(tab);
      if (menu) return closeMenu();
      if (!menuOpens) return;
      menu = d.createElement('div');
      menu.setAttribute('role', 'application');
      menu.setAttribute('data-rect', '100,100,220,300');
      menu.innerHTML = MENU;
      for (const row of menu.querySelectorAll('li[data-list]')) {
        row.addEventListener('click', () => {
          clicks.push('row:' + row.getAttribute('data-list'));
          const opener = d.getElementById('opener');
          opener.setAttribute('aria-label', row.getAttribute('data-list'));
          select(opener);
          closeMenu();
        });
      }
      d.body.appendChild(menu);
    });
  }
  const chats = d.querySelector('button[aria-label="Chats"]');
  if (chats) chats.addEventListener('click', () => clicks.push('Chats'));
  d.getElementById('composer').focus();

  page.web = {
    clicks,
    menuOpen: () => !!menu && menu.isConnected,
    selectedTab: () => tabs().find((t) => t.getAttribute('aria-selected') === 'true')?.getAttribute('data-name'),
  };
  await flush();  // the document is ready: the rail starts
  return page;
}
railPage.html = html;

module.exports = { railPage, stubLayout, html, resize };
