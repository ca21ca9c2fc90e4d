// Settings page: the "App updates" section, following the native update state.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const section = $('updates');
  const statusLine = $('update-status');
  const notes = $('update-notes');
  const progress = $('update-progress');
  const button = $('update-action');

  // What each phase shows: status text, button text and the action the button runs.
  const PHASES = {
    idle: (s) => ['Installed version ' + s.current, 'Check for updates', 'check'],
    available: (s) => ['Cadrelle ' + s.version + ' is available', 'Download update', 'download'],
    downloading: (s) => ['Downloading ' + s.version + '…', 'Downloading…', null],
    ready: (s) => ['Version ' + s.version + ' is ready to install.', 'Restart to update', 'install'],
    installing: (s) => ['Installing ' + s.version + '…', 'Restarting…', null],
  };

  let action = 'check';
  let rendered = false;
  let busy = false;
  let generation = 0;

  function invoke(cmd, args) {
    try {
      return Promise.resolve(window.orlenta.core.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function render(status) {
    const phase = PHASES[status && status.phase];
    if (!phase) return;
    const [text, label, next] = phase(status);
    statusLine.textContent = text;
    button.textContent = label;
    action = next;
    button.disabled = busy || !action;
    notes.textContent = status.notes == null ? '' : String(status.notes);
    notes.hidden = !status.notes;
    progress.hidden = status.phase !== 'downloading';
    if (typeof status.total === 'number' && status.total !== 0) {
      progress.max = status.total;
      progress.value = status.received;
    } else {
      progress.removeAttribute('value');
    }
    section.hidden = false;
    if (!rendered) {
      rendered = true;
      if (location.hash === '#updates') section.scrollIntoView();
    }
  }

  function refresh() {
    const mine = ++generation;
    return invoke('update_action', { action: 'status' })
      .then((status) => {
        if (mine === generation) render(status);
      })
      .catch(() => {});
  }

  async function onClick() {
    if (busy || !action) return;
    const requested = action;
    busy = true;
    button.disabled = true;
    if (requested === 'check') statusLine.textContent = 'Checking for updates…';
    try {
      const status = await invoke('update_action', { action: requested });
      generation++;
      render(status);
      if (requested === 'check' && status.phase === 'idle')
        statusLine.textContent = 'Version ' + status.current + ' is up to date.';
    } catch (e) {
      await refresh();
      statusLine.textContent = 'Update failed. ' + errorText(e);
    } finally {
      busy = false;
      button.disabled = !action;
    }
  }

  button.addEventListener('click', onClick);
  let listening;
  try {
    listening = Promise.resolve(window.orlenta.event.listen('update-changed', refresh));
  } catch (e) {
    listening = Promise.reject(e);
  }
  listening.then(refresh, refresh);
})();
