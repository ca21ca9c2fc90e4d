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
  // A click's outcome ("… is up to date.", "Update failed. …") stands while the state it was
  // shown with stands: the events the same action sent on its way re-render that state and
  // must not wipe the answer the user is reading. `state` null: any state (a check in flight).
  let outcome = null;
  let shownState = null;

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

  function stateOf(status) {
    return status.phase + ' ' + (status.phase === 'idle' ? status.current : status.version);
  }

  function showOutcome(state, text) {
    outcome = { state, text };
    statusLine.textContent = text;
  }

  function render(status) {
    const phase = PHASES[status && status.phase];
    if (!phase) return;
    const [text, label, next] = phase(status);
    shownState = stateOf(status);
    if (outcome && outcome.state !== null && outcome.state !== shownState) outcome = null;
    statusLine.textContent = outcome ? outcome.text : text;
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
    outcome = null;
    if (requested === 'check') showOutcome(null, 'Checking for updates…');
    try {
      const status = await invoke('update_action', { action: requested });
      generation++;
      outcome = null;
      render(status);
      if (requested === 'check' && status.phase === 'idle')
        showOutcome(stateOf(status), 'Version ' + status.current + ' is up to date.');
    } catch (e) {
      outcome = null;
      await refresh();
      showOutcome(shownState, 'Update failed. ' + errorText(e));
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
