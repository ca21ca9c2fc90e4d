// File drops: the native side streams the files dropped on the window in as base64 parts
// (begin, chunk, end or abort, then commit); they are rebuilt here while they arrive and
// attached to the chat through the web client's own attach menu, one drop at a time.
(function fileDropInjector() {
  'use strict';
  try {
    const DECODE_STEP_MS = 12;
    const EXPIRY_MS = 60000;
    const LOG_LIMIT = 280;

    const drop = {
      pending: new Map(),
      queue: Promise.resolve(),
      NATIVE_VIDEO: new Set(['video/mp4', 'video/3gpp', 'video/quicktime']),
    };

    drop.log = (m) => {
      const text = String(m);
      try {
        console.log('[Orlenta drop] ' + text);
      } catch (e) {
        // a page without a console still gets the line
      }
      invoke('dlog', { msg: cutText(text, LOG_LIMIT) });
    };

    drop.attachFailed = () => {
      nativeNotify('Orlenta', 'Could not attach dropped files. Use the attach (+) button and try again.');
    };

    // --- receiving ---------------------------------------------------------------------
    drop.touch = (id) => {
      let d = drop.pending.get(id);
      if (!d) {
        d = { id, files: new Map(), gc: null };
        drop.pending.set(id, d);
      }
      clearTimeout(d.gc);
      d.gc = setTimeout(() => {
        if (drop.pending.get(id) !== d) return;
        drop.pending.delete(id);
        drop.log('drop #' + id + ' expired uncommitted');
      }, EXPIRY_MS);
      return d;
    };

    drop.newFile = (msg) => ({
      name: msg.name ? String(msg.name) : 'file',
      type: msg.type ? String(msg.type) : 'application/octet-stream',
      size: Number(msg.size) >>> 0,
      b64s: [],
      parts: [],
      got: 0,
      done: false,
      aborted: false,
      error: null,
      pumpPromise: null,
    });

    // --- decoding, in steps that leave the page free between them --------------------
    drop.decodePart = (b64) => {
      if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64);
      const binary = atob(b64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return bytes;
    };

    drop.b64DecodedSize = (text) => {
      if (!text.length) return 0;
      const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
      return Math.floor(text.length / 4) * 3 - padding;
    };

    drop.pump = (f) =>
      new Promise((resolve, reject) => {
        const step = () => {
          try {
            if (!f.aborted) {
              const started = Date.now();
              while (f.b64s.length && !f.aborted) {
                const bytes = drop.decodePart(f.b64s.shift());
                f.parts.push(bytes);
                f.got += bytes.length;
                if (Date.now() - started >= DECODE_STEP_MS) break;
              }
            }
            if (f.aborted) f.b64s = [];
            if (f.b64s.length) setTimeout(step, 0);
            else resolve();
          } catch (e) {
            reject(e);
          }
        };
        step();
      });

    drop.startPump = (f) => {
      if (f.error || f.aborted || f.pumpPromise || !f.b64s.length) return f.pumpPromise || Promise.resolve();
      f.pumpPromise = new Promise((resolve) => setTimeout(resolve, 0))
        .then(() => drop.pump(f))
        .then(
          () => {
            f.pumpPromise = null;
            if (f.b64s.length && !f.error && !f.aborted) drop.startPump(f);
          },
          (e) => {
            f.error = e;
            f.b64s = [];
            f.parts = [];
            f.got = 0;
            f.pumpPromise = null;
          },
        );
      return f.pumpPromise;
    };

    drop.drain = async (f) => {
      for (;;) {
        if (f.error) throw f.error;
        if (f.pumpPromise) {
          await f.pumpPromise;
        } else if (f.b64s.length && !f.aborted) {
          drop.startPump(f);
        } else {
          return;
        }
      }
    };

    drop.received = (f) => f.b64s.reduce((n, text) => n + drop.b64DecodedSize(text), f.got);

    // --- commit: keep what arrived whole, attach it in drop order ----------------------
    drop.runQueued = (job) => {
      const run = drop.queue.then(job, job);
      drop.queue = run.catch(() => {});
      return run;
    };

    drop.commit = (d, msg) => {
      clearTimeout(d.gc);
      drop.pending.delete(d.id);
      const kept = [];
      let decodeError = null;
      for (const [, f] of [...d.files].sort((a, b) => a[0] - b[0])) {
        if (f.error) {
          decodeError = f.error;
          drop.log('drop #' + d.id + ' decode failed before commit: ' + f.error);
          continue;
        }
        const received = drop.received(f);
        if (!f.done || received !== f.size) {
          drop.log('drop #' + d.id + ' file incomplete (' + received + '/' + f.size + '), skipped');
          continue;
        }
        kept.push(f);
      }
      if (!kept.length) return decodeError ? 'ERR' : 'EMPTY';
      if (decodeError) drop.attachFailed();
      drop.runQueued(() => drop.attachKept(d.id, kept, msg.target));
      return 'QUEUED:' + kept.length;
    };

    drop.attachKept = async (id, kept, target) => {
      const files = [];
      for (const f of kept) {
        try {
          await drop.drain(f);
        } catch (e) {
          drop.log('decode error: ' + e);
          drop.attachFailed();
          continue;
        }
        if (f.got !== f.size) {
          drop.log('drop #' + id + ' decode size mismatch (' + f.got + '/' + f.size + '), skipped');
          continue;
        }
        files.push(new File(f.parts, f.name, { type: f.type }));
        f.parts = [];
        f.b64s = [];
      }
      if (!files.length) {
        drop.log('drop #' + id + ' had no complete files');
        return;
      }
      try {
        await drop.injectBatch(files, target);
      } catch (e) {
        drop.log('inject error: ' + e);
        drop.attachFailed();
      }
    };

    // --- attaching through the web client's attach menu ---------------------------------
    const ATTACH_BUTTON = [
      '[data-testid="conversation-clip"]', '[data-testid="compose-btn-attach"]', '[data-testid="clip"]',
      '[data-icon="plus"]', '[data-icon="plus-rounded"]', '[data-icon="attach-menu-plus"]', '[data-icon="clip"]',
      '[aria-label="Attach"]', '[title="Attach"]',
    ].join(',');
    const MENU_ITEMS = {
      media: ['[data-testid="mi-attach-media"]', '[data-testid="attach-image"]', '[data-icon="media-multiple"]',
        '[aria-label*="Photos"]', '[aria-label*="hoto"]'],
      document: ['[data-testid="mi-attach-document"]', '[data-testid="attach-document"]', '[data-icon="document"]',
        '[aria-label*="Document"]', '[aria-label*="ocument"]'],
    };
    const COMPOSER = [
      '[data-testid="media-caption-input-container"]', '[data-testid="media-editor"]',
      '[data-animate-modal-body="true"]', 'span[data-icon="send"]', 'span[data-icon="media-cancel"]',
    ].join(',');

    drop.isMedia = (type) => type.startsWith('image/') || drop.NATIVE_VIDEO.has(type);

    const fileInputs = () => [...document.querySelectorAll('input[type="file"]')].filter((i) => i.isConnected);
    drop.findMediaInput = () => fileInputs().find((i) => /video/i.test(i.accept || '')) || null;
    drop.findDocInput = () =>
      fileInputs().find((i) => {
        const accept = (i.accept || '').trim();
        return accept === '' || accept === '*' || accept === '*/*' || !/image|video/i.test(accept);
      }) || null;

    drop.attachButton = () => {
      const footer = document.querySelector('#main footer');
      return footer ? footer.querySelector(ATTACH_BUTTON) : null;
    };

    drop.click = (el) => {
      for (const type of ['mousedown', 'mouseup', 'click'])
        el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window }));
    };

    drop.clickMenuItem = (kind) => {
      for (const selector of MENU_ITEMS[kind]) {
        const el = document.querySelector(selector);
        if (el) {
          drop.click(el.closest('li, button, [role="button"]') || el);
          return true;
        }
      }
      return false;
    };

    drop.composerOpen = () => !!document.querySelector(COMPOSER);

    // Resolves to test()'s first truthy answer, or null once timeoutMs have passed.
    drop.waitFor = (test, timeoutMs, everyMs) =>
      new Promise((resolve) => {
        const started = Date.now();
        const poll = () => {
          let value = null;
          try {
            value = test();
          } catch (e) {
            value = null;
          }
          if (value) resolve(value);
          else if (Date.now() - started >= timeoutMs) resolve(null);
          else setTimeout(poll, everyMs);
        };
        poll();
      });

    drop.inject = (input, files) => {
      const transfer = new DataTransfer();
      for (const file of files) transfer.items.add(file);
      try {
        input.files = transfer.files;
      } catch (e) {
        drop.log('input.files assign threw: ' + e);
        return false;
      }
      input.dispatchEvent(new Event('change', { bubbles: true }));
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    };

    drop.mountAndInject = async (kind, files, ready) => {
      if (!ready()) return false;
      const find = kind === 'media' ? drop.findMediaInput : drop.findDocInput;
      let input = find();
      if (input) {
        drop.log(kind + ' input already present');
        return ready() && drop.inject(input, files);
      }
      const button = await drop.waitFor(drop.attachButton, 2500, 60);
      if (button && ready()) {
        drop.click(button.closest('button, [role="button"]') || button);
        input = await drop.waitFor(find, 1000, 60);
      }
      if (!input) {
        if (!ready()) return false;
        drop.clickMenuItem(kind);
        input = await drop.waitFor(find, 1000, 60);
        if (!input) {
          drop.log(kind + ' input NOT found after opening attach menu');
          return false;
        }
      }
      return drop.inject(input, files);
    };

    drop.injectBatch = async (files, target) => {
      const ready = () =>
        !target || (typeof window.__orlentaFileTargetReady === 'function' && !!window.__orlentaFileTargetReady(target));
      if (target) {
        const opened = typeof window.__orlentaOpenFileTarget === 'function'
          ? await window.__orlentaOpenFileTarget(target) : false;
        if (!opened || !(await drop.waitFor(ready, 2500, 60))) {
          drop.attachFailed();
          return;
        }
      }
      const media = files.filter((f) => drop.isMedia(f.type));
      const documents = files.filter((f) => !drop.isMedia(f.type));
      let kind = 'document';
      let chosen = documents;
      if (media.length && documents.length) {
        chosen = files;
        drop.log('mixed drop: routing all ' + files.length + ' file(s) as documents');
      } else if (media.length) {
        kind = 'media';
        chosen = media;
      }
      drop.log('drop: injecting ' + chosen.length + ' file(s) via ' + kind + ' input');
      const ok = await drop.mountAndInject(kind, chosen, ready);
      drop.log(kind + ' inject ' + (ok ? 'dispatched' : 'FAILED'));
      if (!ok) {
        drop.attachFailed();
        return;
      }
      const opened = await drop.waitFor(drop.composerOpen, 1800, 80);
      drop.log('composer ' + (opened ? 'opened' : 'NOT detected') + ' (' + kind + ')');
      // The next drop waits until this one's composer is sent or cancelled.
      if (opened) await drop.waitFor(() => !drop.composerOpen(), 120000, 80);
    };

    // --- the feed ------------------------------------------------------------------------
    window.__orlentaDropFeed = function (msg) {
      try {
        if (!msg || typeof msg !== 'object' || typeof msg.drop !== 'number') return 'BADMSG';
        const d = drop.touch(msg.drop);
        const f = d.files.get(msg.file);
        switch (msg.op) {
          case 'begin':
            d.files.set(msg.file, drop.newFile(msg));
            return 'OK';
          case 'chunk': {
            if (!f || f.done || f.aborted) return 'NOFILE';
            const parts = Array.isArray(msg.parts) ? msg.parts : typeof msg.b64 === 'string' ? [msg.b64] : [];
            for (const part of parts) f.b64s.push(String(part));
            drop.startPump(f);
            return 'OK';
          }
          case 'end':
            if (f) f.done = true;
            return 'OK';
          case 'abort':
            if (f) {
              f.aborted = true;
              f.b64s = [];
              f.parts = [];
              f.got = 0;
              d.files.delete(msg.file);
            }
            drop.log('drop #' + msg.drop + ' file ' + msg.file + ' aborted by sender');
            return 'OK';
          case 'commit':
            return drop.commit(d, msg);
          default:
            return 'BADOP';
        }
      } catch (e) {
        drop.log('feed error: ' + e);
        return 'ERR';
      }
    };

    drop.log('drop injector v5 (batched chunks, incremental decode, ordered no-loss routing) ready');
  } catch (e) {
    // the rest of the page script goes on without file drops
  }
})();
