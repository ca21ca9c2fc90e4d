'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const UI = path.join(__dirname, '../../../settings-ui');
const HTML = fs.readFileSync(path.join(UI, 'archive.html'), 'utf8');
const SCRIPT = fs.readFileSync(path.join(UI, 'archive.js'), 'utf8');

function row(over = {}) {
  return {
    row_id: 1, account_id: 'default', source: 'dom', captured_at: 1700000000, deleted_at: null,
    chat: 'Family', sender: 'Ana', body: 'hello', timestamp: '[10:01, 3/4/2026] Ana:', outgoing: false,
    ...over,
  };
}

// A native side answering the page's commands from `state`; a string answer rejects.
function loadPage(state) {
  const dom = new JSDOM(HTML, { runScripts: 'outside-only' });
  const { window } = dom;
  const calls = [];
  const answer = (value) => (value instanceof Error ? Promise.reject(value.message) : Promise.resolve(value));
  window.orlenta = {
    core: {
      invoke(cmd, args) {
        calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
        const handler = state[cmd];
        if (handler === undefined) return Promise.reject('unexpected ' + cmd);
        return answer(typeof handler === 'function' ? handler(args) : handler);
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
  const confirms = [];
  window.Dlg = {
    confirm(message, options) {
      confirms.push({ message, options: { ...options } });
      return Promise.resolve(state.confirm !== false);
    },
  };
  window.eval(SCRIPT);
  const doc = window.document;
  return {
    window, doc, calls, confirms,
    $: (id) => doc.getElementById(id),
    cards: () => [...doc.querySelectorAll('#records .record')],
  };
}

async function until(condition, what) {
  for (let i = 0; i < 200; i++) {
    if (condition()) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.fail('timed out waiting for ' + what);
}

const settled = (p) => until(() => p.$('status').textContent !== 'Loading encrypted archive…' || !p.$('error').hidden, 'load');

function openArchive(rows, extra = {}) {
  return {
    get_settings: { archive_enabled: true },
    list_accounts: [{ id: 'default', name: 'Personal' }],
    archive_status: { count: rows.length, encrypted: true, key_store: 'system keyring', needs_access: false },
    archive_list: rows,
    ...extra,
  };
}

test('the page carries its texts with the keyring wording', () => {
  const p = loadPage(openArchive([]));
  assert.strictEqual(p.doc.title, 'Orlenta Archive — Local message archive');
  assert.strictEqual(p.$('allow_keychain').textContent, 'Allow keyring access');
  assert.strictEqual(p.$('clear').textContent, 'Clear archive…');
  assert.strictEqual(p.$('search').placeholder, 'Search chat, sender, or message');
  assert.strictEqual(p.doc.querySelector('.filters').getAttribute('aria-label'), 'Archive filters');
  assert.strictEqual(p.$('records').getAttribute('aria-live'), 'polite');
  const order = [...p.doc.querySelectorAll('link[rel=stylesheet], script[src]')].map((n) => n.getAttribute('href') || n.getAttribute('src'));
  assert.deepStrictEqual(order, ['dialog.css', 'archive.css', 'checkbox.css', 'dialog.js', 'archive.js']);
  assert.doesNotMatch(HTML + SCRIPT, /Keychain/);
});

test('an open archive shows the count, the rows as cards and the account names', async () => {
  const rows = [
    row({ row_id: 3, body: 'newest <b>not bold</b>', outgoing: true, sender: 'Ignored' }),
    row({ row_id: 2, account_id: 'acct-gone', chat: '', sender: '', timestamp: '', deleted_at: 1700000100 }),
  ];
  const p = loadPage(openArchive(rows));
  await settled(p);
  assert.strictEqual(p.$('status').textContent, '2 encrypted records · key in system keyring');
  assert.deepStrictEqual(p.calls.map((c) => c.cmd).sort(),
    ['archive_list', 'archive_status', 'get_settings', 'list_accounts']);
  assert.deepStrictEqual(p.calls.find((c) => c.cmd === 'archive_list').args, { limit: 1000 });
  assert.strictEqual(p.$('disabled').hidden, true);
  assert.strictEqual(p.$('allow_keychain').hidden, true);
  assert.strictEqual(p.$('clear').disabled, false);
  assert.strictEqual(p.$('empty').hidden, true);

  const [first, second] = p.cards();
  assert.strictEqual(first.className, 'record');
  assert.strictEqual(first.querySelector('.sender').textContent, 'You');
  assert.strictEqual(first.querySelector('.body').textContent, 'newest <b>not bold</b>');
  assert.strictEqual(first.querySelector('.body b'), null, 'markup stays text');
  assert.strictEqual(first.querySelector('.time').textContent, '[10:01, 3/4/2026] Ana:');
  assert.match(first.querySelector('.meta').textContent, /^Personal · dom · saved \S/);
  assert.strictEqual(first.querySelector('.deleted-badge'), null);

  assert.strictEqual(second.className, 'record deleted');
  assert.strictEqual(second.querySelector('.chat').textContent, 'Unknown chat');
  assert.strictEqual(second.querySelector('.sender').textContent, 'Unknown sender');
  assert.strictEqual(second.querySelector('.deleted-badge').textContent, 'Deleted');
  const saved = new Date(1700000000 * 1000).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  const seen = new Date(1700000100 * 1000).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  assert.strictEqual(second.querySelector('.time').textContent, saved);
  assert.strictEqual(second.querySelector('.meta').textContent,
    `acct-gone · dom · saved ${saved} · deletion seen ${seen}`);
});

test('without keyring access the page says why and offers the request', async () => {
  for (const [enabled, status] of [
    [false, 'Allow keyring access to view the archive.'],
    [true, 'Recording paused. Allow keyring access to resume.'],
  ]) {
    const p = loadPage(openArchive([], {
      get_settings: { archive_enabled: enabled },
      archive_status: { count: 0, encrypted: true, key_store: 'system keyring', needs_access: true },
    }));
    await settled(p);
    assert.strictEqual(p.$('status').textContent, status);
    assert.strictEqual(p.$('disabled').hidden, enabled);
    assert.strictEqual(p.$('allow_keychain').hidden, false);
    assert.strictEqual(p.cards().length, 0);
    assert.strictEqual(p.$('empty').hidden, true);
    assert.strictEqual(p.$('clear').disabled, true);
    assert.ok(!p.calls.some((c) => c.cmd === 'archive_list'));
  }
});

test('a granted access request reloads with the list; a refused one leaves the button for another try', async () => {
  let granted = false;
  const state = openArchive([row()], {
    archive_status: () => ({ count: granted ? 1 : 0, encrypted: true, key_store: 'system keyring', needs_access: !granted }),
    archive_list: (args) => {
      if (args.requestAccess) {
        if (!state.grant) return new Error('could not read the archive key from the system keyring: denied');
        granted = true;
        return [];
      }
      return [row()];
    },
  });
  const p = loadPage(state);
  await settled(p);
  p.$('allow_keychain').click();
  assert.strictEqual(p.$('allow_keychain').disabled, true);
  await until(() => !p.$('error').hidden, 'the error line');
  assert.strictEqual(p.$('error').textContent, 'could not read the archive key from the system keyring: denied');
  await until(() => !p.$('allow_keychain').disabled, 'the button back');
  assert.strictEqual(p.$('allow_keychain').hidden, false);

  state.grant = true;
  p.$('allow_keychain').click();
  await until(() => p.cards().length === 1, 'the list');
  assert.deepStrictEqual(p.calls.filter((c) => c.args && c.args.requestAccess).map((c) => c.args),
    [{ limit: 1, requestAccess: true }, { limit: 1, requestAccess: true }]);
  assert.strictEqual(p.$('allow_keychain').hidden, true);
  assert.strictEqual(p.$('error').hidden, true);
  assert.strictEqual(p.$('status').textContent, '1 encrypted records · key in system keyring');
});

test('search and "Deleted only" filter in the page', async () => {
  const rows = [
    row({ row_id: 4, body: 'Lunch at noon', account_id: 'default' }),
    row({ row_id: 3, body: 'other', account_id: 'acct-7', deleted_at: 1700000500 }),
    row({ row_id: 2, body: 'third', chat: 'ÉCOLE', account_id: 'acct-2' }),
  ];
  const p = loadPage(openArchive(rows, {
    list_accounts: [{ id: 'default', name: 'Personal' }, { id: 'acct-2', name: 'Work' }],
  }));
  await settled(p);
  const search = (text) => {
    p.$('search').value = text;
    p.$('search').dispatchEvent(new p.window.Event('input'));
    return p.cards().map((c) => c.querySelector('.body').textContent);
  };
  assert.deepStrictEqual(search('  LUNCH '), ['Lunch at noon']);
  assert.deepStrictEqual(search('personal'), ['Lunch at noon'], 'account name matches');
  assert.deepStrictEqual(search('default'), [], 'an id with a name does not match');
  assert.deepStrictEqual(search('acct-7'), ['other'], 'an id without a name matches');
  assert.deepStrictEqual(search('école'), ['third']);
  assert.deepStrictEqual(search('nothing like it'), []);
  assert.strictEqual(p.$('empty').hidden, false);

  search('');
  p.$('deleted_only').checked = true;
  p.$('deleted_only').dispatchEvent(new p.window.Event('change'));
  assert.deepStrictEqual(p.cards().map((c) => c.className), ['record deleted']);
  assert.strictEqual(p.$('empty').hidden, true);

  // The filter survives a reload.
  p.$('refresh').click();
  await until(() => p.calls.filter((c) => c.cmd === 'archive_list').length === 2, 'the reload');
  await until(() => p.cards().length === 1, 'render');
  assert.strictEqual(p.$('deleted_only').checked, true);
});

test('clear asks first, then clears and reloads; a cancelled dialog does nothing', async () => {
  let rows = [row()];
  const state = openArchive([], {
    archive_status: () => ({ count: rows.length, encrypted: true, key_store: 'system keyring', needs_access: false }),
    archive_list: () => rows,
    archive_clear: () => { rows = []; return null; },
    confirm: false,
  });
  const p = loadPage(state);
  await until(() => p.cards().length === 1, 'load');
  p.$('clear').click();
  await until(() => p.confirms.length === 1, 'the dialog');
  assert.deepStrictEqual(p.confirms[0], {
    message: 'This permanently removes every locally archived message snapshot. Your WhatsApp chats are not changed.',
    options: { title: 'Clear the local archive?', okLabel: 'Clear archive', danger: true },
  });
  await new Promise((resolve) => setImmediate(resolve));
  assert.ok(!p.calls.some((c) => c.cmd === 'archive_clear'));

  state.confirm = true;
  p.$('clear').click();
  await until(() => p.$('status').textContent.startsWith('0 '), 'the reload');
  assert.strictEqual(p.cards().length, 0);
  assert.strictEqual(p.$('clear').disabled, true);
  assert.strictEqual(p.$('empty').hidden, false);
});

test('a failed clear shows its text and keeps the list', async () => {
  const p = loadPage(openArchive([row()], {
    archive_clear: new Error('Keyring access is needed to clear the archive.'),
  }));
  await until(() => p.cards().length === 1, 'load');
  p.$('clear').click();
  await until(() => !p.$('error').hidden, 'the error');
  assert.strictEqual(p.$('error').textContent, 'Keyring access is needed to clear the archive.');
  assert.strictEqual(p.cards().length, 1);
});

test('a locked application shows "locked" and the page keeps what it showed', async () => {
  const p = loadPage(openArchive([], { archive_status: new Error('locked') }));
  await until(() => !p.$('error').hidden, 'the error');
  assert.strictEqual(p.$('error').textContent, 'locked');
  assert.strictEqual(p.$('status').textContent, 'Loading encrypted archive…');
});
