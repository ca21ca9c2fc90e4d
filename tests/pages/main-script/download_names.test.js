'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadMainScript } = require('../support/main_script');

test('download names given through the property lose their line breaks', async (t) => {
  // [name given, attribute afterwards]
  const cases = [
    ['x\ny.html', 'x_y.html'],
    ['a\r\nb.txt', 'a__b.txt'],
    ['tab\tstays.txt', 'tab\tstays.txt'],
    ['report\u202efdp.exe', 'report\u202efdp.exe'],
    ['photo.jpg', 'photo.jpg'],
    ['', ''],
  ];
  for (const [given, kept] of cases) {
    await t.test(JSON.stringify(given), () => {
      const page = loadMainScript();
      const link = page.document.createElement('a');  // detached, as pages often click it
      link.download = given;
      assert.equal(link.getAttribute('download'), kept);
      assert.equal(link.download, kept);
      page.close();
    });
  }
  await t.test('other pages keep the engine\'s own property', () => {
    const page = loadMainScript({ url: 'https://example.org/' });
    const link = page.document.createElement('a');
    link.download = 'x\ny.html';
    assert.equal(link.getAttribute('download'), 'x\ny.html');
    page.close();
  });
});
