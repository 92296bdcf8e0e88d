// Headless Chromium on an open page while scores are committed: the page's event stream brings a
// new score long before the refresh interval; while the stream is open the page asks nothing; a
// hidden page holds no stream and catches up on its return; a refresh keeps the rows in view
// where they were; a hall board brings a new score onto the screen it shows; without EventSource,
// or with the stream refused, the page still refreshes by asking at the refresh interval.
//
// Server and browser: see harness.mjs. Two servers on the same demo database: one with the
// refresh interval at 60 s (what arrives sooner came by the stream) and one at 5 s. Scores are
// written with the sqlite3 program, as the scoring application would.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  STEP_TIMEOUT_MS, closeBrowser, enterScore, firstApparatusPage, lastGymnast, launchBrowser, startServer, stopServer,
} from './harness.mjs';

let slowUrl;  // refresh interval 60 s
let fastUrl;  // refresh interval 5 s
let browser;
let page0;    // an apparatus page: {p, apparatus}

// Counts the page's event streams (window.__streams) without changing what they do.
// Also counts the pages the script reads through (window.__parsed).
const COUNT_STREAMS = () => {
  window.__parsed = 0;
  const parse = DOMParser.prototype.parseFromString;
  DOMParser.prototype.parseFromString = function (...args) { window.__parsed++; return parse.apply(this, args); };
  if (!window.EventSource) return;
  const Original = window.EventSource;
  window.__streams = [];
  window.EventSource = class extends Original {
    constructor(...args) { super(...args); window.__streams.push(this); }
  };
};

before(async () => {
  [slowUrl, fastUrl] = [await startServer(['--refresh', '60']), await startServer(['--refresh', '5'])];
  page0 = firstApparatusPage();
  assert.ok(page0, 'the demo queue has an apparatus page');
  browser = await launchBrowser({ viewport: { width: 390, height: 844 } });
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

async function openPage(url, initScript) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  if (initScript) await page.addInitScript(initScript);
  // The page's requests for itself that reach the server after loading (refreshes); reading the
  // browser's own cache is not one.
  const asked = [];
  const sent = new Map();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Network.enable');
  cdp.on('Network.requestWillBeSent', (e) => {
    if (e.type !== 'Document' && new URL(e.request.url).search === `?p=${page0.p}`) sent.set(e.requestId, e.request.url);
  });
  cdp.on('Network.requestServedFromCache', (e) => sent.delete(e.requestId));
  cdp.on('Network.responseReceived', (e) => {
    if (sent.has(e.requestId) && !e.response.fromDiskCache && !e.response.fromMemoryCache) asked.push(e.response.status);
    sent.delete(e.requestId);
  });
  await page.goto(`${url}/?p=${page0.p}`, { waitUntil: 'load' });
  return { page, asked };
}

// Commits a new score for the page's last gymnast; `seen()` waits until the page shows it,
// highlighted as at every refresh, and says how long that took.
async function commit(page, score) {
  const { meet, num } = await lastGymnast(page);
  const started = Date.now();
  enterScore({ meet, num }, page0.apparatus, score);
  const row = page.locator(`main tbody tr[data-meet="${meet}"]:has(td.num:text-is("${num}"))`);
  return {
    seen: async (timeout) => {
      await row.locator(`td.total:text-is("${score.toFixed(3)}")`).waitFor({ timeout });
      await row.locator('xpath=self::*[contains(@class,"chg")]').waitFor({ timeout: 1000 });
      return Date.now() - started;
    },
  };
}
async function commitAndSee(page, score, timeout) {
  return (await commit(page, score)).seen(timeout);
}

test('a committed score reaches an open page by its stream, long before the 60 s refresh', { timeout: 90000 }, async () => {
  const { page } = await openPage(slowUrl, COUNT_STREAMS);
  await page.waitForFunction(() => window.__streams.some((s) => s.readyState === 1));
  const took = await commitAndSee(page, 19.875, 20000);
  assert.ok(took < 20000, `shown after ${took} ms`);
  assert.equal(await page.evaluate(() => window.__streams.length), 1, 'one stream');
  await page.close();
});

test('a hall board shows a committed score by its stream, on the screen it shows', { timeout: 90000 }, async () => {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.goto(`${slowUrl}/?board=${page0.p}`, { waitUntil: 'load' });
  const gymnast = await lastGymnast(page);
  await page.waitForTimeout(1000);  // the stream opens
  enterScore(gymnast, page0.apparatus, 19.925);
  // The leader now, on the first screen (a screen stays 60 s: only the stream can bring it).
  await page.locator('main tbody tr:not([hidden]) td.total:text-is("19.925")').waitFor({ timeout: 20000 });
  await page.close();
});

test('while the stream is open the page asks nothing; hidden it holds none, and its return brings what changed', { timeout: 90000 }, async () => {
  const { page, asked } = await openPage(fastUrl, COUNT_STREAMS);
  await page.waitForFunction(() => window.__streams.some((s) => s.readyState === 1));
  await page.waitForTimeout(13000);  // more than two refresh intervals of 5 s
  assert.equal(asked.length, 0, 'no polling beside an open stream, and its first event needs no request');
  assert.equal(await page.evaluate(() => window.__parsed), 0, 'nothing read through');

  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  assert.deepEqual(await page.evaluate(() => window.__streams.map((s) => s.readyState)), [2], 'the stream is closed');
  const change = await commit(page, 19.775);
  await page.waitForTimeout(6000);
  assert.equal(asked.length, 0, 'a hidden page asks nothing');
  await setHidden(false);
  await change.seen(10000);
  assert.equal(asked.length, 1, 'one request brings the change');
  assert.deepEqual(await page.evaluate(() => window.__streams.map((s) => s.readyState)), [2, 1], 'a new stream');
  await page.close();
});

test('a refresh keeps the rows in view where they were', { timeout: 90000 }, async () => {
  const { page } = await openPage(fastUrl);
  // Scrolled down as a person does, so the rows above have been drawn at their own sizes.
  await page.mouse.move(200, 400);
  for (let i = 0; i < 10; i++) {
    await page.mouse.wheel(0, 600);
    await page.waitForTimeout(150);
  }
  const topOf = (i) => page.evaluate((at) => {
    const rows = [...document.querySelectorAll('main tbody > tr')];
    if (at < 0) at = rows.findIndex((r) => r.getBoundingClientRect().top >= 0);
    return { i: at, top: rows[at].getBoundingClientRect().top };
  }, i);
  const before = await topOf(-1);
  assert.ok(before.i > 40, `scrolled to row ${before.i}`);
  await commitAndSee(page, 19.8, 20000);
  const after = await topOf(before.i);
  assert.ok(Math.abs(after.top - before.top) < 2, `row ${before.i} at ${before.top}, then at ${after.top}`);
  await page.close();
});

for (const [name, setup] of [
  ['without EventSource', async (page) => page.addInitScript(() => { delete window.EventSource; })],
  ['with the stream refused', async (page) => page.route((u) => u.searchParams.has('events'),
    (route) => route.fulfill({ status: 503, headers: { 'Retry-After': '5' }, body: 'busy' }))],
]) {
  test(`${name} the page still refreshes at the refresh interval`, { timeout: 90000 }, async () => {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await setup(page);
    await page.goto(`${fastUrl}/?p=${page0.p}`, { waitUntil: 'load' });
    await commitAndSee(page, name.startsWith('without') ? 19.825 : 19.85, 15000);
    await page.close();
  });
}
