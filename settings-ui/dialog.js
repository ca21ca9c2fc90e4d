// In-page replacements for alert, confirm and prompt: the web view draws no native
// script dialogs, so the pages use these instead. One dialog at a time; a newer call
// closes the open one with its cancel value first.
(function () {
  'use strict';

  let open = null;

  function closeOpen(value) {
    const dialog = open;
    if (!dialog) return;
    open = null;
    document.removeEventListener('keydown', dialog.onKey, true);
    dialog.backdrop.remove();
    const back = dialog.returnFocus;
    if (back && back.isConnected && typeof back.focus === 'function') back.focus();
    dialog.settle(value);
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, label) {
    const node = element('button', className, label);
    node.type = 'button';
    return node;
  }

  function show(kind, message, options) {
    const opts = options || {};
    const cancelValue = kind === 'confirm' ? false : kind === 'prompt' ? null : undefined;
    if (open) closeOpen(open.cancelValue);

    return new Promise((settle) => {
      const backdrop = element('div', 'dlg-backdrop');
      const box = element('div', 'dlg');
      box.setAttribute('role', 'dialog');
      box.setAttribute('aria-modal', 'true');
      backdrop.appendChild(box);

      if (opts.title) box.appendChild(element('h2', '', String(opts.title)));
      const text = message === undefined || message === null ? '' : String(message);
      if (text !== '') box.appendChild(element('p', 'dlg-message', text));

      let input = null;
      if (kind === 'prompt') {
        input = element('input', 'dlg-input');
        if (opts.password) {
          input.type = 'password';
          input.autocomplete = 'off';
        } else {
          input.type = 'text';
        }
        input.value = opts.value === undefined || opts.value === null ? '' : String(opts.value);
        if (opts.placeholder) input.placeholder = String(opts.placeholder);
        box.appendChild(input);
      }

      const error = element('p', 'dlg-error');
      error.hidden = true;
      box.appendChild(error);

      const actions = element('div', 'dlg-actions');
      let cancel = null;
      if (kind !== 'alert') {
        cancel = button('dlg-secondary', opts.cancelLabel || 'Cancel');
        actions.appendChild(cancel);
      }
      const ok = button(opts.danger ? 'dlg-danger' : '', opts.okLabel || 'OK');
      actions.appendChild(ok);
      box.appendChild(actions);

      const accept = () => {
        if (kind === 'alert') return closeOpen(undefined);
        if (kind === 'confirm') return closeOpen(true);
        const answer = opts.password ? input.value : input.value.trim();
        if (opts.required !== false && answer === '') {
          error.textContent = opts.requiredMessage || 'This cannot be empty.';
          error.hidden = false;
          input.focus();
          return;
        }
        closeOpen(answer);
      };

      const focusables = kind === 'alert' ? [ok] : [input, cancel, ok].filter(Boolean);

      const onKey = (event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          closeOpen(cancelValue);
        } else if (event.key === 'Enter') {
          const focused = document.activeElement;
          if (focused && focused.tagName === 'BUTTON') return;
          event.preventDefault();
          accept();
        } else if (event.key === 'Tab' && focusables.length >= 2) {
          const first = focusables[0];
          const last = focusables[focusables.length - 1];
          if (event.shiftKey && document.activeElement === first) {
            event.preventDefault();
            last.focus();
          } else if (!event.shiftKey && document.activeElement === last) {
            event.preventDefault();
            first.focus();
          }
        }
      };

      ok.addEventListener('click', accept);
      if (cancel) cancel.addEventListener('click', () => closeOpen(cancelValue));
      backdrop.addEventListener('mousedown', (event) => {
        if (event.target === backdrop) closeOpen(cancelValue);
      });

      open = {
        settle,
        backdrop,
        accept,
        cancelValue,
        returnFocus: document.activeElement,
        focusables,
        onKey,
      };
      document.addEventListener('keydown', onKey, true);
      document.body.appendChild(backdrop);
      if (input) {
        input.focus();
        input.select();
      } else {
        ok.focus();
      }
    });
  }

  window.Dlg = Object.freeze({
    alert: (message, options) => show('alert', message, options),
    confirm: (message, options) => show('confirm', message, options),
    prompt: (message, options) => show('prompt', message, options),
  });
})();
