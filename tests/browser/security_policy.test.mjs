// Headless Chromium under the pages' Content-Security-Policy: no page kind's own scripts, styles,
// icon or refresh is refused (no securitypolicyviolation event), at phone size and on the board.
//
// Server and browser: see harness.mjs.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { STEP_TIMEOUT_MS, closeBrowser, fetchText, launchBrowser, startServer, stopServer } from './harness.mjs';

let baseUrl;
let browser;

before(async () => {
  baseUrl = await startServer();
  browser = await launchBrowser({ viewport: { width: 390, height: 844 } });
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

// One page of each kind the demo queue holds, by the JSON form's kind.
async function pageOfEachKind() {
  const home = JSON.parse((await fetchText(`${baseUrl}/?format=json`)).body);
  const byKind = new Map();
  for (const row of home.rows) {
    const page = JSON.parse((await fetchText(`${baseUrl}/?p=${row.page}&format=json`)).body);
    if (!byKind.has(page.kind)) byKind.set(page.kind, `/?p=${row.page}`);
  }
  return byKind;
}

test('no page kind breaks its own security policy', { timeout: 180000 }, async () => {
  const kinds = await pageOfEachKind();
  assert.ok(kinds.size >= 6, `page kinds: ${[...kinds.keys()]}`);
  const targets = ['/', ...kinds.values(), '/?board', '/?qr', '/?find=a', '/?find=', '/?p=9&r=2&f=0'];
  // Each page twice: the second time it is revalidated (304) and drawn from the browser's cache,
  // still under its own policy.
  for (const target of targets.flatMap((t) => [t, t])) {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__violations.push(`${e.violatedDirective}: ${e.blockedURI} ${e.sample}`),
      );
    });
    const refused = [];
    page.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text())) refused.push(m.text());
    });
    const response = await page.goto(`${baseUrl}${target}`, { waitUntil: 'load' });
    if (response.status() === 200) assert.ok(response.headers()['content-security-policy'], `${target}: a policy is sent`);
    // Let the page's scripts run (the menu, the refresh's first look, the board's first screen).
    await page.waitForTimeout(1500);
    const violations = await page.evaluate(() => window.__violations);
    assert.deepEqual([...violations, ...refused], [], target);
    await page.close();
  }
});
