'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript, flush } = require('../support/main_script');

// A page worker type standing in for the browser's.
function withWorker(window) {
  class Worker {
    constructor(url, options) {
      this.url = url;
      this.options = options;
      this.handlers = [];
    }

    addEventListener(type, fn) {
      if (type === 'error') this.handlers.push(fn);
    }

    fail(init) {
      for (const fn of this.handlers) fn(init);
    }
  }
  Worker.prototype.postMessage = function () {};
  window.Worker = Worker;
}

const logged = (page) => page.named('dlog').map((c) => c.args.msg);

test('at most forty error lines per page load', async () => {
  const page = loadMainScript();
  for (let i = 1; i <= 41; i++) {
    page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: `boom ${i}`, filename: 'https://web.whatsapp.com/app.js', lineno: i }));
  }
  await flush();
  const lines = logged(page);
  assert.equal(lines.length, 40);
  assert.equal(lines[0], 'pageerr: onerror: boom 1 @https://web.whatsapp.com/app.js:1');
  assert.equal(lines[39], 'pageerr: onerror: boom 40 @https://web.whatsapp.com/app.js:40');
  page.close();

  const reloaded = loadMainScript();
  reloaded.window.dispatchEvent(new reloaded.window.ErrorEvent('error', { message: 'again' }));
  await flush();
  assert.deepEqual(logged(reloaded), ['pageerr: onerror: again @:0'], 'a new page load counts afresh');
  reloaded.close();
});

test('error lines', async (t) => {
  const rejection = (window, reason) => {
    const ev = new window.Event('unhandledrejection');
    Object.defineProperty(ev, 'reason', { value: reason });
    return ev;
  };
  // [what happens in the page, logged lines]
  const cases = [
    ['error event seen in the capture phase', (w, el) => el.dispatchEvent(new w.ErrorEvent('error', { message: 'x is not defined', filename: 'a.js', lineno: 3 })), ['pageerr: onerror: x is not defined @a.js:3']],
    ['error event without a message (a failed image)', (w, el) => el.dispatchEvent(new w.Event('error')), []],
    ['rejection with a stack', (w) => w.dispatchEvent(rejection(w, { stack: 'Error: s\n  at f', message: 'm' })), ['pageerr: unhandledrejection: Error: s\n  at f']],
    ['rejection with a message only', (w) => w.dispatchEvent(rejection(w, { message: 'm' })), ['pageerr: unhandledrejection: m']],
    ['rejection with a plain value', (w) => w.dispatchEvent(rejection(w, 'nope')), ['pageerr: unhandledrejection: nope']],
    ['a long message is cut to 300', (w) => w.dispatchEvent(new w.ErrorEvent('error', { message: 'x'.repeat(400) })), ['pageerr: onerror: ' + 'x'.repeat(300 - 'pageerr: onerror: '.length)]],
  ];
  for (const [name, act, lines] of cases) {
    await t.test(name, async () => {
      const page = loadMainScript({ html: '<body><img id="i"></body>' });
      act(page.window, page.document.getElementById('i'));
      await flush();
      assert.deepEqual(logged(page), lines);
      page.close();
    });
  }
});

test('errors of the page\'s workers are logged; workers behave as before', async () => {
  let RealWorker;
  const page = loadMainScript({
    prepare(window) {
      withWorker(window);
      RealWorker = window.Worker;
    },
  });
  const W = page.window.Worker;
  assert.notEqual(W, RealWorker);
  assert.equal(W.prototype, RealWorker.prototype);
  const w = new W('/worker.js', { type: 'module' });
  assert.ok(w instanceof RealWorker);
  assert.ok(w instanceof W);
  assert.equal(w.url, '/worker.js');
  assert.deepEqual(JSON.parse(JSON.stringify(w.options)), { type: 'module' });
  assert.equal(typeof w.postMessage, 'function');
  w.fail({ message: 'bad', filename: 'worker.js', lineno: 9 });
  w.fail({});
  await flush();
  assert.deepEqual(logged(page), ['pageerr: worker onerror: bad @worker.js:9', 'pageerr: worker onerror: ? @:0']);
  page.close();
});

test('console output is not forwarded', async () => {
  const page = loadMainScript();
  page.window.console.error('secret message text');
  await flush();
  assert.deepEqual(logged(page), []);
  page.close();
});
