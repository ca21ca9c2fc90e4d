'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openSettingsPage, click, flush } = require('../support/settings_page');
const { makeBackend } = require('./backend');

const plain = (v) => JSON.parse(JSON.stringify(v));
const TWO = [
  { id: 'default', name: 'Default', order: 0, unread: 3, open: true },
  { id: 'acct-1', name: 'Shop', order: 1, unread: 0, open: false },
];

async function open(backendOptions = {}, handlers = {}) {
  const backend = makeBackend(backendOptions);
  const page = await openSettingsPage({ handlers: { ...backend.handlers, ...handlers } });
  return { page, backend };
}

const rows = (page) => [...page.$('accounts-list').querySelectorAll('.account-row')];
const button = (row, text) => [...row.querySelectorAll('button')].find((b) => b.textContent === text);

test('accounts list', async (t) => {
  await t.test('one row per account with a badge only for unread messages', async () => {
    const { page } = await open({ accounts: TWO });
    const [first, second] = rows(page);
    assert.equal(rows(page).length, 2);
    assert.equal(first.querySelector('.account-name').textContent, 'Default');
    assert.equal(first.querySelector('.badge').textContent, '3');
    assert.equal(second.querySelector('.badge'), null);
    assert.deepEqual([...first.querySelectorAll('button')].map((b) => b.textContent), ['Open', 'Rename', 'Remove']);
    assert.equal(button(first, 'Remove').disabled, false);
    click(page.window, button(second, 'Open'));
    await flush();
    assert.deepEqual(plain(page.named('open_account')[0].args), { id: 'acct-1' });
    page.close();
  });

  await t.test('with one account its Remove is disabled', async () => {
    const { page } = await open();
    assert.equal(button(rows(page)[0], 'Remove').disabled, true);
    page.close();
  });

  await t.test('a name is shown as text, not markup', async () => {
    const { page } = await open({ accounts: [{ id: 'x', name: '<img src=x onerror=alert(1)>', order: 0, unread: 0, open: false }] });
    assert.equal(rows(page)[0].querySelector('img'), null);
    assert.equal(rows(page)[0].querySelector('.account-name').textContent, '<img src=x onerror=alert(1)>');
    page.close();
  });
});

test('rename', async (t) => {
  // [prompt answer, rename_account call expected]
  const cases = [
    [null, false],
    ['Shop', false],
    ['Store', true],
  ];
  for (const [answer, renames] of cases) {
    await t.test(`answer ${JSON.stringify(answer)}`, async () => {
      const { page, backend } = await open({ accounts: TWO }, {
        rename_account: ({ id, name }) => {
          backend.state.accounts.find((a) => a.id === id).name = name;
          return null;
        },
      });
      page.dialogs.replies.push(answer);
      click(page.window, button(rows(page)[1], 'Rename'));
      await flush();
      assert.deepEqual(plain(page.dialogs.calls[0]), {
        kind: 'prompt',
        message: '',
        options: { title: 'Rename account', value: 'Shop', okLabel: 'Rename', requiredMessage: 'An account needs a name.' },
      });
      assert.equal(page.named('rename_account').length, renames ? 1 : 0);
      if (renames) {
        assert.deepEqual(plain(page.named('rename_account')[0].args), { id: 'acct-1', name: 'Store' });
        assert.equal(rows(page)[1].querySelector('.account-name').textContent, 'Store');
      }
      page.close();
    });
  }

  await t.test('a failure is shown and the list reloaded', async () => {
    const { page } = await open({ accounts: TWO }, { rename_account: () => { throw 'locked'; } });
    page.dialogs.replies.push('Store');
    click(page.window, button(rows(page)[1], 'Rename'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[1]), { kind: 'alert', message: 'locked', options: { title: 'Could not rename' } });
    assert.equal(page.named('list_accounts').length, 2);
    page.close();
  });
});

test('remove', async (t) => {
  await t.test('asks first and removes only on confirmation', async () => {
    const { page, backend } = await open({ accounts: TWO }, {
      remove_account: ({ id }) => {
        backend.state.accounts = backend.state.accounts.filter((a) => a.id !== id);
        return null;
      },
    });
    page.dialogs.replies.push(false);
    click(page.window, button(rows(page)[1], 'Remove'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[0]), {
      kind: 'confirm',
      message: 'Its local session will be deleted, and you will need to scan the QR code again to use this number.',
      options: { title: 'Remove "Shop"?', okLabel: 'Remove', danger: true },
    });
    assert.equal(page.named('remove_account').length, 0);

    page.dialogs.replies.push(true);
    click(page.window, button(rows(page)[1], 'Remove'));
    await flush();
    assert.deepEqual(plain(page.named('remove_account')[0].args), { id: 'acct-1' });
    assert.equal(rows(page).length, 1);
    assert.equal(button(rows(page)[0], 'Remove').disabled, true);
    page.close();
  });

  await t.test('a failure is shown', async () => {
    const { page } = await open({ accounts: TWO }, { remove_account: () => { throw 'unknown account: acct-1'; } });
    page.dialogs.replies.push(true);
    click(page.window, button(rows(page)[1], 'Remove'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[1]), { kind: 'alert', message: 'unknown account: acct-1', options: { title: 'Could not remove' } });
    page.close();
  });
});

test('add', async (t) => {
  await t.test('an empty name calls nothing', async () => {
    const { page } = await open();
    page.$('new_account_name').value = '   ';
    click(page.window, page.$('add_account'));
    await flush();
    assert.equal(page.named('add_account').length, 0);
    page.close();
  });

  await t.test('success empties the field and reloads the list; Enter adds too', async () => {
    const { page, backend } = await open({}, {
      add_account: ({ name }) => {
        const acct = { id: `acct-${backend.state.accounts.length}`, name, order: backend.state.accounts.length, unread: 0, open: true };
        backend.state.accounts.push(acct);
        return acct;
      },
    });
    page.$('new_account_name').value = '  Work  ';
    click(page.window, page.$('add_account'));
    await flush();
    assert.deepEqual(plain(page.named('add_account')[0].args), { name: 'Work' });
    assert.equal(page.$('new_account_name').value, '');
    assert.equal(rows(page).length, 2);

    page.$('new_account_name').value = 'Home';
    page.$('new_account_name').dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await flush();
    assert.equal(rows(page).length, 3);
    page.close();
  });

  await t.test('the multiple-accounts refusal shows the note and disables adding', async () => {
    const text = 'Multiple accounts require macOS 14 or newer.';
    const { page } = await open({}, { add_account: () => { throw text; } });
    page.$('new_account_name').value = 'Work';
    click(page.window, page.$('add_account'));
    await flush();
    assert.equal(page.$('macos-note').hidden, false);
    assert.equal(page.$('macos-note').textContent, text);
    assert.equal(page.$('add_account').disabled, true);
    assert.equal(page.$('new_account_name').disabled, true);
    assert.equal(page.dialogs.calls.length, 0);
    page.close();
  });

  await t.test('any other error is shown and adding stays possible', async () => {
    let fail = true;
    const { page } = await open({}, {
      add_account: ({ name }) => {
        if (fail) throw 'account name cannot be empty';
        return { id: 'acct-1', name, order: 1, unread: 0, open: true };
      },
    });
    page.$('new_account_name').value = 'Work';
    click(page.window, page.$('add_account'));
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'account name cannot be empty', options: { title: 'Could not add account' } });
    assert.equal(page.$('macos-note').hidden, true);
    assert.equal(page.$('add_account').disabled, false);
    assert.equal(page.$('new_account_name').value, 'Work');
    fail = false;
    click(page.window, page.$('add_account'));
    await flush();
    assert.equal(page.named('add_account').length, 2);
    assert.equal(page.$('new_account_name').value, '');
    page.close();
  });
});

test('links button', async (t) => {
  await t.test('success changes its text', async () => {
    const { page } = await open({}, { use_for_whatsapp_links: () => null });
    const b = page.$('use_for_whatsapp_links');
    click(page.window, b);
    assert.equal(b.disabled, true);
    await flush();
    assert.equal(b.textContent, 'Cadrelle is the default for WhatsApp links');
    assert.equal(b.disabled, false);
    page.close();
  });

  await t.test('a failure shows the error and enables it again', async () => {
    const { page } = await open({}, { use_for_whatsapp_links: () => { throw 'Settings window required'; } });
    const b = page.$('use_for_whatsapp_links');
    click(page.window, b);
    await flush();
    assert.deepEqual(plain(page.dialogs.calls[0]), { kind: 'alert', message: 'Settings window required', options: { title: 'WhatsApp links' } });
    assert.equal(b.textContent, 'Use Cadrelle for links');
    assert.equal(b.disabled, false);
    page.close();
  });
});

test('open message archive calls open_archive and shows no failure', async () => {
  const { page } = await open({}, { open_archive: () => { throw 'locked'; } });
  click(page.window, page.$('open_archive'));
  await flush();
  assert.equal(page.named('open_archive').length, 1);
  assert.equal(page.dialogs.calls.length, 0);
  page.close();
});
