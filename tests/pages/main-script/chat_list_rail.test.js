'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');
const { railPage, resize } = require('./rail_fixture');

const HIDDEN = '[data-orlenta-hidden-chat-ui="true"]';
const buttons = (page) =>
  [...page.document.querySelectorAll('[data-orlenta-lists-panel] button')].map((b) => b.getAttribute('aria-label'));
const pressed = (page) =>
  [...page.document.querySelectorAll('[data-orlenta-lists-panel] button[aria-pressed="true"]')].map((b) => b.title);
const button = (page, label) =>
  [...page.document.querySelectorAll('[data-orlenta-lists-panel] button')].find((b) => b.title === label);
const logged = (page) => page.named('dlog').map((c) => c.args.msg);
const EXPECTED_WITHOUT_GROUPS = ['New order', 'New customer', 'Paid', 'Pending payment', 'Order complete', 'Important',
  'Follow up', 'Lead', 'Test'];

async function settle(page, ms) {
  page.clock.advance(ms);
  await flush();
}

test('the rail over the navigation column', async (t) => {
  await t.test('hides the other controls, the filter strip and the archive row, and lists before any probe', async () => {
    const page = await railPage();
    await settle(page, 100);
    const d = page.document;
    const hidden = [...d.querySelectorAll(HIDDEN)].map((el) => el.id);
    assert.deepEqual(hidden.sort(), ['archived', 'filters', 'item-channels', 'item-communities', 'item-profile',
      'item-settings', 'item-status'].sort());
    assert.equal(d.getElementById('item-chats').hasAttribute('data-orlenta-hidden-chat-ui'), false);
    assert.equal(d.getElementById('shell').getAttribute('data-orlenta-nav-rail'), 'true');
    assert.equal(d.getElementById('nav').getAttribute('data-orlenta-nav-rail-inner'), 'true');
    assert.equal(d.getElementById('shell').style.width, '85px');
    assert.equal(d.getElementById('app').style.gridTemplateColumns, '85px minmax(0, 1fr) 2fr');
    assert.ok(d.getElementById('orlenta-nav-rail-chrome'));
    // Favourites (in Russian) first, then the expected custom lists; never Unread, Groups or All.
    assert.deepEqual(buttons(page), ['Избранное 2', ...EXPECTED_WITHOUT_GROUPS]);
    assert.equal(d.querySelector('[data-orlenta-total-unread]').textContent, '7');
    assert.ok(logged(page).some((m) => m.startsWith('lists: rail layout 1 72x800 block cols=- flex=- | 2 1280x800 grid cols=72px')), logged(page).join('\n'));
    page.close();
  });

  await t.test('columns a browser resolved to pixels keep following the window as shares of what is left', async () => {
    const page = await railPage({ columns: '72px 340px 868px' });
    await settle(page, 100);
    assert.equal(page.document.getElementById('app').style.gridTemplateColumns,
      '85px minmax(0, 340fr) minmax(0, 868fr)');
    page.close();
  });

  await t.test('a page laid out before its window has a size is measured once the window has one', async () => {
    // The window was never shown: its page has an empty viewport, where the conversation's
    // column resolves to nothing. Measured there, it would stay nothing once shown.
    const page = await railPage({ columns: '72px 340px 1fr', viewport: [0, 0] });
    const d = page.document;
    await settle(page, 6000);
    assert.equal(d.getElementById('app').style.gridTemplateColumns, '72px 340px 1fr');
    assert.equal(d.querySelector('[data-orlenta-root-rail]'), null);
    assert.equal(d.getElementById('shell').style.width, '');
    assert.deepEqual(logged(page).filter((m) => m.startsWith('lists: rail layout')), []);
    assert.deepEqual(page.web.clicks, [], 'no probe either');

    resize(page, 1280, 800);
    await settle(page, 100);
    assert.equal(d.getElementById('app').style.gridTemplateColumns, '85px minmax(0, 340fr) minmax(0, 868fr)');
    assert.ok(d.querySelector('[data-orlenta-root-rail]'));
    page.close();
  });

  await t.test('a window that takes another size has its columns measured again there', async () => {
    const page = await railPage({ columns: '72px 340px 1fr', viewport: [1280, 800] });
    const app = page.document.getElementById('app');
    await settle(page, 100);
    assert.equal(app.style.gridTemplateColumns, '85px minmax(0, 340fr) minmax(0, 868fr)');
    resize(page, 900, 700);
    await settle(page, 100);
    assert.equal(app.style.gridTemplateColumns, '85px minmax(0, 340fr) minmax(0, 488fr)');
    resize(page, 1280, 800);
    await settle(page, 100);
    assert.equal(app.style.gridTemplateColumns, '85px minmax(0, 340fr) minmax(0, 868fr)');
    page.close();
  });

  await t.test('reads the list menu invisibly and leaves the selected filter selected', async () => {
    const page = await railPage();
    await settle(page, 100);  // first update begins the probe
    assert.equal(page.web.menuOpen(), true);
    await settle(page, 200);
    assert.equal(page.web.menuOpen(), false);
    assert.deepEqual(page.web.clicks, ['opener', 'opener', 'Все']);
    assert.equal(page.web.selectedTab(), 'Все');
    await settle(page, 100);
    assert.deepEqual(buttons(page), ['Избранное 2', 'New order 4', 'New customer', 'Paid 1', 'Pending payment',
      'Order complete', 'Important', 'Follow up', 'Lead', 'Test', 'Suppliers']);
    const paidIcon = button(page, 'Paid').querySelector('path');
    assert.equal(paidIcon.getAttribute('fill'), 'rgb(255, 188, 56)');
    assert.ok(logged(page).includes('lists: synced 11 custom entries'));
    // The strip is hidden again and the focus is back.
    assert.equal(page.document.getElementById('filters').style.getPropertyValue('display'), 'none');
    assert.equal(page.document.activeElement.id, 'composer');
    page.close();
  });

  await t.test('buttons act through the hidden controls', async () => {
    const page = await railPage();
    await settle(page, 400);
    page.web.clicks.length = 0;

    button(page, 'Избранное').click();
    assert.deepEqual(page.web.clicks, ['Избранное']);
    await settle(page, 100);
    assert.deepEqual(pressed(page), ['Избранное']);

    // A custom list: opens the menu and clicks its row.
    button(page, 'Paid').click();
    await settle(page, 200);
    assert.deepEqual(page.web.clicks, ['Избранное', 'opener', 'row:Paid']);
    await settle(page, 100);
    assert.deepEqual(pressed(page), ['Paid']);

    // The Chats control (through its copy) goes back to all chats.
    page.web.clicks.length = 0;
    page.document.querySelector('[data-orlenta-chats-proxy]').click();
    await settle(page, 0);
    assert.deepEqual(page.web.clicks, ['Chats', 'Все']);
    page.close();
  });

  await t.test('a menu that never opens times out and backs off; three log lines at most', async () => {
    const page = await railPage({ menuOpens: false });
    await settle(page, 100);
    await settle(page, 1200);
    assert.deepEqual(logged(page).filter((m) => m === 'lists: menu probe timed out'), ['lists: menu probe timed out']);
    assert.equal(page.document.getElementById('filters').style.getPropertyValue('display'), 'none');
    const opened = () => page.web.clicks.filter((c) => c === 'opener').length;
    assert.equal(opened(), 1);
    await settle(page, 10000);
    assert.equal(opened(), 1, 'no probe within 15 s of the last one');
    await settle(page, 9000);  // the first periodic update 15 s after the time-out
    assert.equal(opened(), 2);
    await settle(page, 60000);
    assert.equal(logged(page).filter((m) => m === 'lists: menu probe timed out').length, 3);
    page.close();
  });

  await t.test('typing holds background probes back, not a click on a list', async () => {
    const page = await railPage();
    const typing = () => page.document.getElementById('composer').dispatchEvent(
      new page.window.InputEvent('input', { bubbles: true }));
    typing();
    await settle(page, 100);
    assert.deepEqual(page.web.clicks, []);
    await settle(page, 2000);
    typing();
    await settle(page, 2400);
    assert.deepEqual(page.web.clicks, []);
    button(page, 'Lead').click();
    assert.deepEqual(page.web.clicks, ['opener']);
    await settle(page, 2600);  // the guard has passed: the next update may probe in the background
    await settle(page, 15000);
    assert.ok(page.web.clicks.filter((c) => c === 'opener').length >= 3);
    page.close();
  });

  await t.test('the Chats control stays centred on the rail when the web client draws it anew', async () => {
    const page = await railPage();
    const item = page.document.getElementById('item-chats');
    const markup = item.innerHTML;
    const centre = () => {
      const r = item.querySelector('button[aria-label="Chats"]').getBoundingClientRect();
      return r.left + r.width / 2;
    };
    await settle(page, 100);
    assert.equal(Math.round(centre()), 43);  // the middle of the 85-pixel column
    await settle(page, 5000);  // a periodic update leaves it where it is
    assert.equal(Math.round(centre()), 43);
    item.innerHTML = markup;  // a new control, without the shift
    await settle(page, 100);
    assert.equal(Math.round(centre()), 43);
    page.close();
  });

  await t.test('missing pieces of the page stop the rail', async () => {
    // Three navigation controls: the strip and the archive row go, no rail comes.
    const few = await railPage({ navNames: ['Chats', 'Status', 'Channels'] });
    await settle(few, 100);
    assert.deepEqual([...few.document.querySelectorAll(HIDDEN)].map((el) => el.id).sort(), ['archived', 'filters']);
    assert.equal(few.document.querySelector('[data-orlenta-root-rail]'), null);
    few.close();

    const noChats = await railPage({ navNames: ['Calls', 'Status', 'Channels', 'Communities', 'Settings'] });
    await settle(noChats, 100);
    assert.equal(noChats.document.querySelector('[data-orlenta-root-rail]'), null);
    noChats.close();

    const noStrip = await railPage({ strip: false });
    await settle(noStrip, 6000);
    assert.equal(noStrip.document.querySelector(HIDDEN), null);
    assert.equal(noStrip.document.querySelector('[data-orlenta-root-rail]'), null);
    noStrip.close();
  });

  await t.test('a strip found by its words, with English names, maps to the same buttons', async () => {
    const page = await railPage({ stripLabel: null, tabNames: ['All', 'Unread', 'Favourites', 'Groups'] });
    await settle(page, 100);
    assert.deepEqual(buttons(page), ['Избранное', ...EXPECTED_WITHOUT_GROUPS]);
    assert.ok(page.document.getElementById('filters').hasAttribute('data-orlenta-hidden-chat-ui'));
    page.close();
  });

  await t.test('nothing happens on another origin', async () => {
    const page = loadMainScript({ url: 'https://example.com/', html: railPage.html() });
    page.clock.advance(6000);
    await flush();
    assert.equal(page.document.querySelector(HIDDEN), null);
    page.close();
  });
});
