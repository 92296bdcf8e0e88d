// Headless Chromium at a phone's size, with a phone's slower processor: a page is first drawn as
// it stays. The page menu is folded before the results below it are drawn (the Home page keeps it
// open), no frame shows a table that is still arriving, and nothing moves once drawn.
//
// Server and browser: see harness.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { STEP_TIMEOUT_MS, closeBrowser, fetchText, launchBrowser, startServer, stopServer } from './harness.mjs';

let baseUrl;
let browser;

before(async () => {
  baseUrl = await startServer();
  browser = await launchBrowser({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

// Collects, from the first byte of the page on: the layout shifts, and every drawn frame's state
// (was the table complete, was the menu open).
function watchDrawing() {
  window.drawn = { shift: 0, movers: [], frames: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      window.drawn.shift += e.value;
      for (const s of e.sources) window.drawn.movers.push(s.node ? s.node.nodeName + '#' + (s.node.id || '') : '?');
    }
  }).observe({ type: 'layout-shift', buffered: true });
  const frame = () => {
    const pages = document.getElementById('pages');
    window.drawn.frames.push({ complete: !!document.getElementById('offline'), open: pages ? pages.open : null });
    if (document.readyState !== 'complete' || window.drawn.frames.length < 3) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

test('a phone draws each page once, settled', { timeout: 120000 }, async () => {
  const home = (await fetchText(`${baseUrl}/`)).body;
  let longest = null, rotation = null;
  for (const m of home.matchAll(/href="\?p=(\d+)">([^<]*)<\/a>/g)) {
    const { body } = await fetchText(`${baseUrl}/?p=${m[1]}`);
    const rows = (body.match(/<tr[ >]/g) || []).length;
    if (!longest || rows > longest.rows) longest = { p: m[1], title: m[2], rows };
    if (!rotation && body.includes('class="rot')) rotation = { p: m[1], title: m[2] };
  }
  assert.ok(longest.rows > 60 && rotation, 'a long ranking page and a rotation page');

  const cases = [
    // [address, menu folded, the menu's label]
    [`/?p=${longest.p}`, true, `Pages \u2014 ${longest.title}`],
    [`/?p=${rotation.p}`, true, `Pages \u2014 ${rotation.title}`],
    ['/?qr', true, 'Pages'],
    ['/?find=a', true, 'Pages'],
    ['/', false, 'Pages'],
  ];
  for (const [path, folded, label] of cases) {
    for (let run = 0; run < 3; run++) {
      const page = await browser.context.newPage();
      page.setDefaultTimeout(STEP_TIMEOUT_MS);
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await page.addInitScript(watchDrawing);
      await page.goto(baseUrl + path, { waitUntil: 'load' });
      await page.waitForFunction(() => window.drawn.frames.length >= 3);
      const { shift, movers, frames } = await page.evaluate(() => window.drawn);
      const where = `${path} (run ${run + 1})`;
      assert.equal(shift, 0, `${where}: moved after it was drawn: ${movers.join(', ')}`);
      assert.deepEqual(frames.filter((f) => !f.complete), [], `${where}: drawn before the table was complete`);
      assert.ok(frames.every((f) => f.open === !folded), `${where}: menu ${folded ? 'open' : 'folded'} in a frame`);
      assert.equal(await page.evaluate(() => document.getElementById('pagesum').textContent), label);
      await page.close();
    }
  }
});
