'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNormaliser, makeRouter, flush } = require('./load');

const FAILED = 'Couldn\u2019t open this WhatsApp link.';
const UNAVAILABLE = 'This link is unavailable in WhatsApp Web.';
const CODE = 'WhatsApp needs to resolve this contact code.';

async function opened(link, options = {}) {
  const page = loadNormaliser({ links: [[link]], ...options });
  await flush(10);
  return page;
}

test('rewrites each link into what the router gets', async (t) => {
  // [link as queued, what the router parses (null: nothing), notice shown]
  const cases = [
    ['whatsapp-smb://send?phone=1&text=hi', 'whatsapp://send?phone=1&text=hi', null],
    ['whatsapp-consumer://send?phone=1', 'whatsapp://send?phone=1', null],
    ['whatsapp://channel/0029Va_x-Y/123', 'https://www.whatsapp.com/channel/0029Va_x-Y/123', null],
    ['whatsapp://channel/0029Va/123/', 'https://www.whatsapp.com/channel/0029Va/123', null],
    ['whatsapp://channel/0029Va/12x', null, UNAVAILABLE],  // not a post: the router gets it as is
    ['whatsapp:send?phone=1', null, null],                // no host: dropped without a notice
    ['whatsapp://appopen', null, null],
    ['whatsapp-smb://AppOpen/x', null, null],
    ['https://web.whatsapp.com/', null, null],
    ['https://web.whatsapp.com/?x=1', null, null],
    ['https://web.whatsapp.com/send?phone=1', 'https://web.whatsapp.com/send?phone=1', null],
    ['not a link', null, FAILED],
  ];
  for (const [link, parsed, notice] of cases) {
    await t.test(link, async () => {
      const page = await opened(link);
      const expectedParse = parsed === null ? [] : [parsed];
      if (link === 'whatsapp://channel/0029Va/12x') expectedParse.push(link);
      assert.deepEqual(page.router.parsed, expectedParse);
      assert.equal(page.noticeText(), notice);
      page.close();
    });
  }
});

test('contact and QR codes show the notice with a short link and open nothing', async (t) => {
  const cases = [
    ['whatsapp://qr/ABC_12-x', 'https://wa.me/qr/ABC_12-x'],
    ['whatsapp://message/XYZ/', 'https://wa.me/message/XYZ'],
    ['whatsapp://message?code=Q1', 'https://wa.me/message/Q1'],
    ['whatsapp-smb://qr/ABC', 'https://wa.me/qr/ABC'],
  ];
  for (const [link, href] of cases) {
    await t.test(link, async () => {
      const page = await opened(link);
      assert.deepEqual(page.router.parsed, []);
      const a = page.notice().querySelector('a');
      assert.equal(page.notice().firstChild.textContent, CODE);
      assert.equal(a.href, href);
      assert.equal(a.textContent, 'Open WhatsApp page');
      assert.equal(a.target, '_blank');
      assert.equal(a.rel, 'noopener noreferrer');
      page.close();
    });
  }
  await t.test('a code with other characters goes to the router', async () => {
    const page = await opened('whatsapp://qr/a.b');
    assert.deepEqual(page.router.parsed, ['whatsapp://qr/a.b']);
    page.close();
  });
});

test('message links: attachments removed, empty ones dropped, refusals told', async (t) => {
  await t.test('attachment URIs never reach the executor', async () => {
    const page = await opened('whatsapp://send?phone=1&attach=1');
    assert.deepEqual(page.router.executed, [{ cmdData: { resultType: 'MSG_SEND', data: { phone: '1', attach: '1' } }, isExternal: true }]);
    page.close();
  });
  await t.test('nothing left to prefill: nothing happens', async () => {
    const page = await opened('whatsapp://send?attach=1');
    assert.deepEqual(page.router.executed, []);
    assert.equal(page.notice(), null);
    page.close();
  });
  await t.test('a kind outside the allowed list is refused', async () => {
    const page = await opened('whatsapp://settings');
    assert.deepEqual(page.router.executed, []);
    assert.equal(page.noticeText(), UNAVAILABLE);
    page.close();
  });
  await t.test('an executor answering false is told', async () => {
    const page = await opened('whatsapp://send?phone=1', { router: makeRouter({ answer: false }) });
    assert.equal(page.router.executed.length, 1);
    assert.equal(page.noticeText(), UNAVAILABLE);
    page.close();
  });
});

test('the router is found through each of the three ways', async (t) => {
  const ways = {
    require: (w, r) => { w.require = (n) => r.modules[n]; },
    requireLazy: (w, r) => {
      w.require = () => { throw new Error('not yet'); };
      w.requireLazy = (names, cb) => w.setTimeout(() => cb(...names.map((n) => r.modules[n])), 100);
    },
    Bootloader: (w, r) => {
      w.require = (n) => {
        if (n !== 'Bootloader') return undefined;
        return { loadModules: (names, cb, tag) => { if (tag === 'Cadrelle') cb(...names.map((m) => r.modules[m])); } };
      };
    },
    'module itself is the executor': (w, r) => {
      w.require = (n) => (n === 'WAWebExecApiCmd' ? r.modules[n].default : r.modules[n]);
    },
  };
  for (const [name, install] of Object.entries(ways)) {
    await t.test(name, async () => {
      const page = loadNormaliser({ links: [['whatsapp://send?phone=1']], install });
      await flush(10);
      page.clock.advance(100);
      await flush(10);
      assert.equal(page.router.executed.length, 1);
      assert.equal(page.notice(), null);
      page.close();
    });
  }
});

test('without a router for 15 seconds the link fails, and the next one tries again', async () => {
  let available = false;
  const router = makeRouter();
  const page = loadNormaliser({
    links: [['whatsapp://send?phone=1'], ['whatsapp://send?phone=2']],
    router,
    install: (w, r) => { w.require = (n) => (available ? r.modules[n] : undefined); },
  });
  await flush(10);
  page.clock.advance(14999);
  await flush(10);
  assert.equal(page.notice(), null);
  page.clock.advance(1);
  await flush(10);
  assert.equal(page.noticeText(), FAILED);
  available = true;
  page.announce();
  await flush(10);
  assert.deepEqual(router.executed.map((c) => c.cmdData.data.phone), ['2']);
  page.close();
});

test('the notice: one element, its look, and how long it stays', async () => {
  const page = loadNormaliser({ links: [['whatsapp://settings'], ['whatsapp://qr/AB'], ['whatsapp://settings']] });
  await flush(10);
  const el = page.notice();
  assert.equal(el.getAttribute('role'), 'status');
  const s = el.style;
  assert.deepEqual([s.position, s.bottom, s.left, s.zIndex, s.padding, s.borderRadius, s.fontSize],
    ['fixed', '24px', '50%', '2147483646', '10px 16px', '14px', '14px']);
  assert.equal(s.background, 'rgb(52, 54, 55)');
  page.clock.advance(4999);
  assert.ok(page.notice());
  page.announce();
  await flush(10);
  assert.equal(page.notice(), el, 'reused');
  assert.equal(page.document.querySelectorAll('#qv-link-notice').length, 1);
  page.clock.advance(14999);
  assert.ok(page.notice(), 'a notice with a link stays 15 s, restarted');
  page.clock.advance(1);
  assert.equal(page.notice(), null);
  page.announce();
  await flush(10);
  page.clock.advance(5000);
  assert.equal(page.notice(), null, 'a plain notice stays 5 s');
  page.close();
});

test('fetching: waits for the inbox, loops once more on a late announcement', async (t) => {
  await t.test('links announced before the inbox shows open once it shows', async () => {
    const page = loadNormaliser({ html: '', links: [['whatsapp://send?phone=1']] });
    page.announce();
    await flush(10);
    assert.equal(page.takes(), 0);
    const inbox = page.document.createElement('div');
    inbox.setAttribute('data-testid', 'wa-web-main-screen');
    page.document.body.appendChild(inbox);
    await flush(10);
    assert.equal(page.takes(), 1);
    assert.equal(page.router.executed.length, 1);
    page.close();
  });
  await t.test('two announcements in quick succession: one loop, one more fetch', async () => {
    let answer;
    const first = new Promise((resolve) => { answer = resolve; });
    let calls = 0;
    const page = loadNormaliser({ take: () => (++calls === 1 ? first : []) });
    await flush(10);
    page.announce();
    page.announce();
    await flush(10);
    assert.equal(calls, 1, 'the running loop answers the announcements');
    answer(['whatsapp://send?phone=1']);
    await flush(20);
    assert.equal(calls, 2);
    assert.equal(page.router.executed.length, 1);
    page.close();
  });
  await t.test('a failing fetch ends quietly and the next announcement fetches again', async () => {
    let calls = 0;
    const page = loadNormaliser({ take: () => { calls += 1; throw 'locked'; } });
    await flush(10);
    page.announce();
    await flush(10);
    assert.equal(calls, 2);
    assert.equal(page.notice(), null);
    page.close();
  });
});

test('does nothing off the web client', async (t) => {
  for (const url of ['https://example.org/', 'http://web.whatsapp.com/', 'app://localhost/index.html']) {
    await t.test(url, async () => {
      const page = loadNormaliser({ url, links: [['whatsapp://send?phone=1']] });
      page.announce();
      await flush(10);
      assert.equal(page.takes(), 0);
      page.close();
    });
  }
});

test('hostile link texts stay data', async () => {
  const hostile = 'whatsapp://send?phone=1&text=%3C/script%3E%22;alert(1)//\u2028<img src=x onerror=alert(1)>';
  const page = loadNormaliser({ links: [[hostile, 'https://wa.me/qr/"><img src=x onerror=alert(2)>']] });
  await flush(10);
  assert.equal(page.document.querySelectorAll('img').length, 0);
  assert.equal(page.router.executed.length, 1);
  assert.equal(page.errors.length, 0);
  page.close();
});
