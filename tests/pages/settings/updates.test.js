'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openSettingsPage, click, flush } = require('../support/settings_page');
const { deferred } = require('../support/page_api');
const { makeBackend } = require('./backend');

const status = (phase, extra = {}) => ({
  phase, current: '0.1.1', version: phase === 'idle' ? null : '0.2.0', notes: null, received: 0, total: null, ...extra,
});

// The settings page with updates.js served; updateAction(args) answers update_action.
async function open(updateAction, options = {}) {
  const backend = makeBackend();
  const handlers = { ...backend.handlers };
  if (updateAction) handlers.update_action = updateAction;
  const page = await openSettingsPage({ handlers, serve: ['updates.js'], ...options });
  await flush();
  const section = {
    hidden: () => page.$('updates').hidden,
    status: () => page.$('update-status').textContent,
    button: () => page.$('update-action'),
    notes: () => page.$('update-notes'),
    progress: () => page.$('update-progress'),
  };
  return { page, section };
}

test('update section', async (t) => {
  await t.test('stays hidden without an update channel, and loads without a script error', async () => {
    const { page, section } = await open(() => { throw 'No update channel configured'; });
    assert.equal(section.hidden(), true);
    assert.equal(page.errors.length, 0);
    page.close();
  });

  await t.test('shows each phase with its text, button and progress', async () => {
    const cases = [
      [status('idle'), 'Installed version 0.1.1', 'Check for updates', false, true],
      [status('available', { notes: 'Faster start' }), 'Cadrelle 0.2.0 is available', 'Download update', false, true],
      [status('downloading', { received: 5, total: 10 }), 'Downloading 0.2.0…', 'Downloading…', true, false],
      [status('ready'), 'Version 0.2.0 is ready to install.', 'Restart to update', false, true],
      [status('installing'), 'Installing 0.2.0…', 'Restarting…', true, true],
    ];
    for (const [answer, text, label, disabled, progressHidden] of cases) {
      const { page, section } = await open(() => answer);
      assert.equal(section.hidden(), false, answer.phase);
      assert.equal(section.status(), text);
      assert.equal(section.button().textContent, label);
      assert.equal(section.button().disabled, disabled, answer.phase);
      assert.equal(section.progress().hidden, progressHidden, answer.phase);
      assert.equal(section.notes().hidden, !answer.notes);
      assert.equal(section.notes().textContent, answer.notes || '');
      page.close();
    }
  });

  await t.test('shows received out of total, or an indeterminate bar without a size', async () => {
    let answer = status('downloading', { received: 30, total: 120 });
    const { page, section } = await open(() => answer);
    assert.equal(section.progress().max, 120);
    assert.equal(section.progress().getAttribute('value'), '30');
    answer = status('downloading', { received: 40, total: null });
    page.listeners.find((l) => l.name === 'update-changed').handler();
    await flush();
    assert.equal(section.progress().hasAttribute('value'), false);
    page.close();
  });

  await t.test('a check that finds nothing says the version is up to date', async () => {
    const check = deferred();
    const { page, section } = await open(({ action }) => (action === 'check' ? check.promise : status('idle')));
    click(page.window, section.button());
    assert.equal(section.status(), 'Checking for updates…');
    assert.equal(section.button().disabled, true);
    check.resolve(status('idle'));
    await flush();
    assert.equal(section.status(), 'Version 0.1.1 is up to date.');
    assert.equal(section.button().disabled, false);
    page.close();
  });

  await t.test('a failed action shows the refreshed state with the error', async () => {
    let phase = 'available';
    const { page, section } = await open(({ action }) => {
      if (action === 'download') {
        phase = 'idle';
        throw 'No update available to download';
      }
      return status(phase);
    });
    click(page.window, section.button());
    await flush();
    assert.equal(section.status(), 'Update failed. No update available to download');
    assert.equal(section.button().textContent, 'Check for updates');
    assert.equal(section.button().disabled, false);
    page.close();
  });

  await t.test("a click's outcome stays through the events its action sent, until the state changes", async () => {
    let phase = 'available';
    const download = deferred();
    const { page, section } = await open(({ action }) => (action === 'download' ? download.promise : status(phase)));
    const changed = page.listeners.find((l) => l.name === 'update-changed').handler;
    click(page.window, section.button());
    // The failed download put the release back and told the page so; that event lands after the error.
    download.reject('Download request failed with status: 404 Not Found');
    await flush();
    changed();
    await flush();
    assert.equal(section.status(), 'Update failed. Download request failed with status: 404 Not Found');
    assert.equal(section.button().textContent, 'Download update');
    phase = 'idle';
    changed();
    await flush();
    assert.equal(section.status(), 'Installed version 0.1.1');
    page.close();
  });

  await t.test('a check in flight and its answer stay through update-changed', async () => {
    const check = deferred();
    const { page, section } = await open(({ action }) => (action === 'check' ? check.promise : status('idle')));
    const changed = page.listeners.find((l) => l.name === 'update-changed').handler;
    click(page.window, section.button());
    changed();
    await flush();
    assert.equal(section.status(), 'Checking for updates…');
    check.resolve(status('idle'));
    await flush();
    changed();
    await flush();
    assert.equal(section.status(), 'Version 0.1.1 is up to date.');
    page.close();
  });

  await t.test('follows update-changed and drops answers of older refreshes', async () => {
    const pending = [];
    const { page, section } = await open(({ action }) => {
      const d = deferred();
      pending.push(d);
      return d.promise;
    });
    pending.shift().resolve(status('idle'));
    await flush();
    assert.equal(section.status(), 'Installed version 0.1.1');
    const changed = page.listeners.find((l) => l.name === 'update-changed').handler;
    changed();
    changed();
    const [older, newer] = pending.splice(0);
    newer.resolve(status('ready'));
    await flush();
    older.resolve(status('available'));
    await flush();
    assert.equal(section.status(), 'Version 0.2.0 is ready to install.');
    page.close();
  });

  await t.test('scrolls to the section on the first render when opened at #updates only', async () => {
    let scrolled = 0;
    const backend = makeBackend();
    const again = await openSettingsPage({
      handlers: { ...backend.handlers, update_action: () => status('available') },
      serve: ['updates.js'],
      url: 'http://localhost/index.html#updates',
      prepare: (window) => { window.HTMLElement.prototype.scrollIntoView = function () { scrolled++; }; },
    });
    await flush();
    assert.equal(scrolled, 1);
    again.listeners.find((l) => l.name === 'update-changed').handler();
    await flush();
    assert.equal(scrolled, 1, 'later renders do not scroll');
    again.close();
  });
});
