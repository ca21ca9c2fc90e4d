// The archive window: state of the encrypted archive, the one keyring access request,
// the newest archived messages filtered in the page, and clearing the archive.
(function archivePage() {
  'use strict';

  const LIST_LIMIT = 1000;
  const el = (id) => document.getElementById(id);

  let rows = [];
  let accountNames = new Map();

  function invoke(command, args) {
    return window.orlenta.core.invoke(command, args);
  }

  function errorText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  function showError(reason) {
    const line = el('error');
    line.textContent = errorText(reason);
    line.hidden = false;
  }

  function formatTime(seconds) {
    if (!seconds) return '';
    return new Date(seconds * 1000).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  }

  function accountLabel(accountId) {
    return accountNames.get(accountId) || accountId || '';
  }

  function span(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function card(row) {
    const deleted = row.deleted_at !== null && row.deleted_at !== undefined;
    const article = document.createElement('article');
    article.className = deleted ? 'record deleted' : 'record';

    const head = document.createElement('div');
    head.className = 'record-head';
    head.append(span('chat', row.chat || 'Unknown chat'));
    head.append(span('sender', row.outgoing ? 'You' : row.sender || 'Unknown sender'));
    if (deleted) head.append(span('deleted-badge', 'Deleted'));
    head.append(span('time', row.timestamp || formatTime(row.captured_at)));

    const body = document.createElement('p');
    body.className = 'body';
    body.textContent = row.body || '';

    let meta = accountLabel(row.account_id) + ' · ' + (row.source || '') + ' · saved ' +
      formatTime(row.captured_at);
    if (deleted) meta += ' · deletion seen ' + formatTime(row.deleted_at);
    const metaLine = document.createElement('div');
    metaLine.className = 'meta';
    metaLine.textContent = meta;

    article.append(head, body, metaLine);
    return article;
  }

  function isVisible(row, query, deletedOnly) {
    if (deletedOnly && (row.deleted_at === null || row.deleted_at === undefined)) return false;
    if (!query) return true;
    return [row.chat, row.sender, row.body, accountLabel(row.account_id)].some((value) =>
      String(value || '').toLocaleLowerCase().includes(query));
  }

  function render() {
    const query = el('search').value.trim().toLocaleLowerCase();
    const deletedOnly = el('deleted_only').checked;
    const visible = rows.filter((row) => isVisible(row, query, deletedOnly));
    el('records').replaceChildren(...visible.map(card));
    el('empty').hidden = visible.length > 0;
  }

  async function load() {
    el('error').hidden = true;
    try {
      const [settings, accounts, status] = await Promise.all([
        invoke('get_settings'),
        invoke('list_accounts'),
        invoke('archive_status'),
      ]);
      accountNames = new Map((accounts || []).map((account) => [account.id, account.name]));
      const enabled = !!(settings && settings.archive_enabled);
      el('disabled').hidden = enabled;
      el('allow_keychain').hidden = !status.needs_access;

      if (status.needs_access) {
        rows = [];
        render();
        el('empty').hidden = true;
        el('clear').disabled = true;
        el('status').textContent = enabled
          ? 'Recording paused. Allow keyring access to resume.'
          : 'Allow keyring access to view the archive.';
        return;
      }

      rows = await invoke('archive_list', { limit: LIST_LIMIT });
      el('status').textContent = status.count + ' encrypted records · key in ' + status.key_store;
      el('clear').disabled = status.count === 0;
      render();
    } catch (reason) {
      showError(reason);
    }
  }

  async function allowAccess() {
    const button = el('allow_keychain');
    button.disabled = true;
    try {
      await invoke('archive_list', { limit: 1, requestAccess: true });
      await load();
    } catch (reason) {
      showError(reason);
    } finally {
      button.disabled = false;
    }
  }

  async function clearArchive() {
    const confirmed = await Dlg.confirm(
      'This permanently removes every locally archived message snapshot. Your WhatsApp chats are not changed.',
      { title: 'Clear the local archive?', okLabel: 'Clear archive', danger: true });
    if (!confirmed) return;
    try {
      await invoke('archive_clear');
    } catch (reason) {
      showError(reason);
      return;
    }
    await load();
  }

  function start() {
    el('refresh').addEventListener('click', load);
    el('allow_keychain').addEventListener('click', allowAccess);
    el('clear').addEventListener('click', clearArchive);
    el('search').addEventListener('input', render);
    el('deleted_only').addEventListener('change', render);
    load();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
