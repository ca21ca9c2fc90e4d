'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openSettingsPage, change, click, flush } = require('../support/settings_page');
const { deferred } = require('../support/page_api');
const { makeBackend } = require('./backend');

// Page objects come from another realm; compare their JSON shape.
const plain = (v) => JSON.parse(JSON.stringify(v));

async function open(backendOptions, pageOptions = {}) {
  const backend = makeBackend(backendOptions);
  const handlers = { ...backend.handlers, ...(pageOptions.handlers || {}) };
  const page = await openSettingsPage({ ...pageOptions, handlers });
  return { page, backend };
}

test('page start', async (t) => {
  await t.test('loads its scripts in order with the update section hidden and the links button shown', async () => {
    const { page } = await open();
    assert.deepEqual(page.loaded.filter((n) => n.endsWith('.js')), ['dialog.js', 'hotkey.js', 'main.js', 'updates.js']);
    assert.deepEqual(page.loaded.filter((n) => n.endsWith('.css')), ['style.css', 'dialog.css', 'checkbox.css']);
    assert.equal(page.$('updates').hidden, true);
    assert.equal(page.$('use_for_whatsapp_links').hidden, false);
    assert.equal(page.document.title, 'Orlenta Archive — Settings');
    assert.deepEqual(page.calls.map((c) => c.cmd).sort(), ['get_lock_status', 'get_settings', 'list_accounts']);
    page.close();
  });

  await t.test('fills the controls from the settings', async () => {
    const { page } = await open({
      settings: { close_to_tray: false, autostart: true, archive_enabled: true, hotkey: '', archive_retention_days: 0, zoom: 0.925 },
    });
    assert.equal(page.$('close_to_tray').checked, false);
    assert.equal(page.$('autostart').checked, true);
    assert.equal(page.$('notifications').checked, true);
    assert.equal(page.$('archive_enabled').checked, true);
    assert.equal(page.$('hotkey').value, 'CmdOrCtrl+Shift+W');
    assert.equal(page.$('archive_retention_days').value, '30');
    assert.equal(page.$('zoom_percent').value, '92.5');
    assert.equal(page.$('zoom').value, '0.925');
    page.close();
  });

  await t.test('shows the zoom as percent and preset', async (t2) => {
    // [stored zoom, percent field, selected option]
    const cases = [
      [0.925, '92.5', '0.925'],
      [1.2, '120', 'custom'],
      [1, '100', '1'],
      [0.75, '75', '0.75'],
      [1.15, '115', '1.15'],
      ['big', '100', '1'],
      [null, '100', '1'],
    ];
    for (const [zoom, percent, option] of cases) {
      await t2.test(String(zoom), async () => {
        const { page } = await open({ settings: { zoom } });
        assert.equal(page.$('zoom_percent').value, percent);
        assert.equal(page.$('zoom').value, option);
        page.close();
      });
    }
  });

  await t.test('a failed get_settings leaves the markup as it is', async () => {
    const { page } = await open({}, { handlers: { get_settings: () => { throw 'locked'; } } });
    assert.equal(page.$('archive_retention_days').value, '30');
    assert.equal(page.$('hotkey').value, '');
    page.close();
  });
});

test('saving', async (t) => {
  await t.test('the percent field is read as the zoom', async (t2) => {
    // [field text, saved zoom or null when refused]
    const cases = [
      ['85,5 %', 0.855],
      ['85.5%', 0.855],
      ['92.5', 0.925],
      [' 120 ', 1.2],
      ['50', 0.5],
      ['200', 2],
      ['49', null],
      ['200.5', null],
      ['abc', null],
      ['', null],
      ['-60', null],
      ['85,5,5', null],
      ['1e2', null],
    ];
    for (const [text, zoom] of cases) {
      await t2.test(JSON.stringify(text), async () => {
        const { page, backend } = await open();
        page.$('zoom_percent').value = text;
        click(page.window, page.$('save'));
        await flush();
        const saves = page.named('set_settings');
        if (zoom === null) {
          assert.equal(saves.length, 0);
          assert.equal(page.$('zoom_percent').validationMessage, 'Enter a percentage from 50 to 200.');
        } else {
          assert.equal(saves.length, 1);
          assert.equal(backend.state.settings.zoom, zoom);
          assert.equal(page.$('note').textContent, 'Saved ✓');
        }
        page.close();
      });
    }
  });

  await t.test('typing clears the validity message', async () => {
    const { page } = await open();
    const field = page.$('zoom_percent');
    field.value = 'abc';
    click(page.window, page.$('save'));
    assert.notEqual(field.validationMessage, '');
    change(page.window, field, '90');
    assert.equal(field.validationMessage, '');
    await flush();
    page.close();
  });

  await t.test('collects every field; empty shortcut and bad retention fall back', async (t2) => {
    // [retention field, saved days]
    const cases = [['0', 30], ['', 30], ['abc', 30], ['99999', 3650], ['-5', 1], ['12', 12], ['3650', 3650]];
    for (const [retention, days] of cases) {
      await t2.test(JSON.stringify(retention), async () => {
        const { page, backend } = await open();
        change(page.window, page.$('start_minimized'), true);
        change(page.window, page.$('close_to_tray'), false);
        page.$('hotkey').value = '   ';
        page.$('archive_retention_days').value = retention;
        page.$('zoom_percent').value = '110';
        click(page.window, page.$('save'));
        await flush();
        assert.deepEqual(plain(page.named('set_settings')[0].args.settings), {
          close_to_tray: false,
          start_minimized: true,
          autostart: false,
          hotkey_enabled: true,
          hotkey: 'CmdOrCtrl+Shift+W',
          notifications: true,
          archive_enabled: false,
          archive_retention_days: days,
          zoom: 1.1,
        });
        assert.equal(backend.state.settings.archive_retention_days, days);
        page.close();
      });
    }
  });

  await t.test('a preset saves only the zoom', async () => {
    const { page, backend } = await open({ settings: { close_to_tray: true } });
    change(page.window, page.$('close_to_tray'), false);
    change(page.window, page.$('zoom'), '1.15');
    await flush();
    assert.equal(page.$('zoom_percent').value, '115');
    assert.equal(backend.state.settings.zoom, 1.15);
    assert.equal(backend.state.settings.close_to_tray, true);
    page.close();
  });

  await t.test('choosing Custom saves nothing and focuses the field', async () => {
    const { page } = await open();
    change(page.window, page.$('zoom'), 'custom');
    await flush();
    assert.equal(page.named('set_settings').length, 0);
    assert.equal(page.document.activeElement, page.$('zoom_percent'));
    page.close();
  });

  await t.test('Enter leaves the percent field unless an input method is composing', async () => {
    const { page } = await open();
    const field = page.$('zoom_percent');
    const enter = (isComposing) => {
      const ev = new page.window.KeyboardEvent('keydown', { key: 'Enter', isComposing, bubbles: true, cancelable: true });
      field.dispatchEvent(ev);
      return ev;
    };
    field.focus();
    assert.equal(enter(true).defaultPrevented, false);
    assert.equal(page.document.activeElement, field);
    assert.equal(enter(false).defaultPrevented, true);
    assert.notEqual(page.document.activeElement, field);
    page.close();
  });

  await t.test('committing the percent field saves only the zoom', async () => {
    const { page, backend } = await open({ settings: { autostart: false } });
    change(page.window, page.$('autostart'), true);
    change(page.window, page.$('zoom_percent'), '85,5 %');
    await flush();
    assert.equal(backend.state.settings.zoom, 0.855);
    assert.equal(backend.state.settings.autostart, false);
    assert.equal(page.$('zoom_percent').value, '85.5');
    assert.equal(page.$('zoom').value, 'custom');
    change(page.window, page.$('zoom_percent'), '49');
    await flush();
    assert.equal(page.named('set_settings').length, 1);
    page.close();
  });

  await t.test('two quick saves run one after the other, in order', async () => {
    const gates = [];
    const { page, backend } = await open({}, {
      handlers: {},
    });
    const plainSet = page.window.orlenta.core.invoke.bind(page.window.orlenta.core);
    // Hold each set_settings until the test lets it finish.
    page.window.orlenta.core.invoke = (cmd, args) => {
      if (cmd !== 'set_settings') return plainSet(cmd, args);
      const gate = deferred();
      gates.push(gate);
      return gate.promise.then(() => plainSet(cmd, args));
    };
    change(page.window, page.$('zoom'), '0.85');
    change(page.window, page.$('zoom'), '1.15');
    await flush();
    assert.equal(gates.length, 1, 'the second save waits for the first');
    assert.equal(page.named('get_settings').length, 2, 'page load and the first save only');
    gates[0].resolve();
    await flush();
    assert.equal(backend.state.settings.zoom, 0.85);
    assert.equal(gates.length, 2);
    gates[1].resolve();
    await flush();
    assert.equal(backend.state.settings.zoom, 1.15);
    const saved = page.named('set_settings').map((c) => c.args.settings.zoom);
    assert.deepEqual(saved, [0.85, 1.15]);
    page.close();
  });

  await t.test('a failed save does not stop the next one', async () => {
    let fail = true;
    const { page, backend } = await open({}, {
      handlers: {},
    });
    const original = page.window.orlenta.core.invoke.bind(page.window.orlenta.core);
    page.window.orlenta.core.invoke = (cmd, args) => {
      if (cmd === 'set_settings' && fail) {
        fail = false;
        return Promise.reject('locked');
      }
      return original(cmd, args);
    };
    change(page.window, page.$('zoom'), '0.85');
    change(page.window, page.$('zoom'), '1.15');
    await flush(10);
    assert.equal(backend.state.settings.zoom, 1.15);
    page.close();
  });
});

test('the save note', async (t) => {
  await t.test('success, warning and error texts with their lifetimes', async () => {
    const { page, backend } = await open({}, { fakeTimers: true });
    const note = page.$('note');
    click(page.window, page.$('save'));
    await flush();
    assert.equal(note.textContent, 'Saved ✓');
    page.clock.advance(1499);
    assert.equal(note.textContent, 'Saved ✓');
    page.clock.advance(1);
    assert.equal(note.textContent, '');

    backend.state.setSettingsAnswer = 'shortcut not registered (it may be in use): busy';
    click(page.window, page.$('save'));
    await flush();
    assert.equal(note.textContent, 'Saved with warning: shortcut not registered (it may be in use): busy');
    page.clock.advance(5999);
    assert.notEqual(note.textContent, '');
    page.clock.advance(1);
    assert.equal(note.textContent, '');
    page.close();
  });

  await t.test('an error stays; a newer message is not cut short by an older timer', async () => {
    let answer = null;
    const { page } = await open({}, { fakeTimers: true });
    const original = page.window.orlenta.core.invoke.bind(page.window.orlenta.core);
    page.window.orlenta.core.invoke = (cmd, args) => {
      if (cmd === 'set_settings' && answer) return Promise.reject(answer);
      return original(cmd, args);
    };
    const note = page.$('note');
    click(page.window, page.$('save'));
    await flush();
    assert.equal(note.textContent, 'Saved ✓');
    page.clock.advance(1000);
    answer = new Error('No space left on device (os error 28)');
    click(page.window, page.$('save'));
    await flush();
    assert.equal(note.textContent, 'No space left on device (os error 28)');
    page.clock.advance(60000);
    assert.equal(note.textContent, 'No space left on device (os error 28)');
    page.close();
  });
});
