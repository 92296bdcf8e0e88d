// Headless Chromium on the spectators' pages: the hall scoreboard at 1920x1080 shows its pages
// in turn, long tables a screenful at a time without a scroll bar; the QR page's code, read
// back from a screenshot with zbarimg, is the page's own address; a search link marks the row.
//
// Server and browser: see harness.mjs. The QR check needs zbarimg (Debian's zbar-tools).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { STEP_TIMEOUT_MS, closeBrowser, fetchText, launchBrowser, startServer, stopServer } from './harness.mjs';

let baseUrl;
let browser;

before(async () => {
  baseUrl = await startServer();
  browser = await launchBrowser({ viewport: { width: 1920, height: 1080 } });
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

// The listed pages: [number, title, rows] of each page the home menu lists.
async function pages() {
  const home = (await fetchText(`${baseUrl}/`)).body;
  const found = [];
  for (const m of home.matchAll(/href="\?p=(\d+)">([^<]*)<\/a>/g)) {
    const { body } = await fetchText(`${baseUrl}/?p=${m[1]}`);
    found.push({ p: Number(m[1]), title: m[2], rows: (body.match(/<tr[ >]/g) || []).length, body });
  }
  return found;
}

test('the board shows its pages in turn, a screenful at a time', { timeout: 180000 }, async () => {
  const all = await pages();
  const long = all.find((x) => x.body.includes('class="num"') && x.rows > 60);
  // (a board shows its pages in the queue's order: the short one comes after the long one)
  const short = all.find((x) => x.p > long.p && x.body.includes('class="num"') && x.rows > 3 && x.rows < 15);
  assert.ok(long && short, 'a long and a short ranking page');
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  await page.goto(`${baseUrl}/?board=${long.p},${long.p},999,${short.p}`, { waitUntil: 'load' });

  const state = () =>
    page.evaluate(() => {
      const rows = [...document.querySelectorAll('main tbody > tr')];
      const visible = rows.filter((r) => !r.hidden);
      const main = document.getElementById('main');
      return {
        title: document.getElementById('pagetitle').textContent,
        position: document.getElementById('position').textContent,
        total: rows.length,
        first: visible.length ? rows.indexOf(visible[0]) : -1,
        visible: visible.length,
        overflow: document.documentElement.scrollHeight > innerHeight || main.scrollHeight > main.clientHeight + 1,
        nav: !!document.getElementById('nav'),
      };
    });

  const start = await state();
  assert.equal(start.title, long.title);
  assert.equal(start.position, '1 / 2');
  assert.equal(start.nav, false);
  assert.ok(start.visible > 5 && start.visible < start.total, `a screenful of ${start.total} rows: ${start.visible}`);
  assert.equal(start.overflow, false, 'nothing to scroll');

  // Each screenful follows the last one; then the short page, then the long one from its top.
  const seen = [start];
  const deadline = Date.now() + 150000;
  let cur = start;
  while (Date.now() < deadline) {
    await page.waitForFunction(
      (prev) => {
        const rows = [...document.querySelectorAll('main tbody > tr')];
        const first = rows.findIndex((r) => !r.hidden);
        return document.getElementById('pagetitle').textContent !== prev.title || first !== prev.first;
      },
      cur,
      { timeout: 20000, polling: 200 },
    );
    cur = await state();
    seen.push(cur);
    assert.equal(cur.overflow, false, `no scroll bar on ${cur.title} at row ${cur.first}`);
    if (cur.title === short.title) break;
  }
  const longParts = seen.filter((s) => s.title === long.title);
  for (let k = 1; k < longParts.length; k++)
    assert.equal(longParts[k].first, longParts[k - 1].first + longParts[k - 1].visible, 'screenfuls follow each other');
  const last = longParts[longParts.length - 1];
  assert.equal(last.first + last.visible, last.total, 'the last screenful ends the table');
  assert.equal(cur.title, short.title);
  assert.equal(cur.position, '2 / 2');
  assert.equal(cur.visible, cur.total, 'a short table in one screenful');
  await page.waitForFunction((t) => document.getElementById('pagetitle').textContent === t, long.title, {
    timeout: 20000,
  });
  assert.equal((await state()).first, 0);
  await page.close();
});

test('the board at 1920x1080: rows and seconds per screen, large type, squads in turn', { timeout: 120000 }, async () => {
  const all = await pages();
  const long = all.find((x) => x.body.includes('class="num"') && x.rows > 60);
  const rotation = all.find((x) => x.body.includes('Rotation Status - Squad'));
  assert.ok(long && rotation, 'a long ranking page and a rotation page by squad');
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  const look = () =>
    page.evaluate(() => {
      const rows = [...document.querySelectorAll('main tbody > tr')];
      const visible = rows.filter((r) => !r.hidden);
      const name = document.querySelector('main tbody > tr:not([hidden]) td.name');
      return {
        sign: document.getElementById('rows').textContent,
        first: rows.indexOf(visible[0]),
        visible: visible.length,
        total: rows.length,
        caption: (document.querySelector('main h2') || {}).textContent,
        nameSize: name ? parseFloat(getComputedStyle(name).fontSize) : 0,
        scoreSize: parseFloat(getComputedStyle(document.querySelector('main tbody td:last-child')).fontSize),
        overflow: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
      };
    });

  // Default: about 12 rows a screen, in type at least 40 px tall, nothing to scroll.
  await page.goto(`${baseUrl}/?board=${long.p}`, { waitUntil: 'load' });
  let now = await look();
  assert.equal(now.visible, 12);
  assert.equal(now.sign, `rows 1\u201312 of ${now.total}`);
  assert.ok(now.nameSize >= 40 && now.scoreSize >= 40, `type ${now.nameSize} / ${now.scoreSize} px`);
  assert.equal(now.overflow, false);

  // The widest table (the most apparatus) is set smaller until it fits the screen's width.
  const widest = all.reduce((a, b) =>
    (b.body.match(/<td align="right"><b>/g) || []).length > (a.body.match(/<td align="right"><b>/g) || []).length ? b : a,
  );
  await page.goto(`${baseUrl}/?board=${widest.p}`, { waitUntil: 'load' });
  const fits = await page.evaluate(() => {
    const table = document.querySelector('main table');
    return table.offsetWidth <= table.parentNode.clientWidth + 1 && !(document.documentElement.scrollHeight > innerHeight);
  });
  assert.ok(fits, `${widest.title} fits the screen`);
  assert.equal((await look()).overflow, false);

  // rows= and secs=: five rows for two seconds, then the next five.
  const started = Date.now();
  await page.goto(`${baseUrl}/?board=${long.p}&rows=5&secs=2`, { waitUntil: 'load' });
  now = await look();
  assert.equal(now.sign, `rows 1\u20135 of ${now.total}`);
  await page.waitForFunction(() => document.getElementById('rows').textContent.startsWith('rows 6'), null, {
    timeout: 10000,
    polling: 100,
  });
  const waited = Date.now() - started;
  assert.ok(waited >= 1500, `the first screen stayed ${waited} ms`);
  assert.equal((await look()).visible, 5);

  // A rotation page steps through its squads and flights, each with gymnasts.
  await page.goto(`${baseUrl}/?board=${rotation.p}&secs=2&rows=40`, { waitUntil: 'load' });
  const captions = [(await look()).caption];
  while (captions.length < 6) {
    const last = captions[captions.length - 1];
    try {
      await page.waitForFunction((c) => document.querySelector('main h2').textContent !== c, last, {
        timeout: 10000,
        polling: 200,
      });
    } catch {
      break;
    }
    const seen = await look();
    if (captions.includes(seen.caption)) break;
    assert.ok(seen.total > 0, `${seen.caption} has gymnasts`);
    captions.push(seen.caption);
  }
  assert.ok(captions.length >= 2, `captions: ${captions}`);
  assert.ok(captions.some((c) => /Squad B/.test(c)), `captions: ${captions}`);
  // r/f/s given: that squad alone, every flight.
  await page.goto(`${baseUrl}/?board=${rotation.p}&r=2&f=0`, { waitUntil: 'load' });
  assert.match((await look()).caption, /Squad B - every flight/);
  await page.close();
});

test('the poster encodes the address it was opened from, and refuses a loopback one', { timeout: 90000 }, async () => {
  // "hall.test" is this computer under another name: every request still goes to 127.0.0.1.
  const port = new URL(baseUrl).port;
  const hall = await launchBrowser({
    viewport: { width: 1920, height: 1080 },
    extraArgs: ['--host-resolver-rules=MAP hall.test 127.0.0.1'],
  });
  const dir = mkdtempSync(join(tmpdir(), 'galvora-qr-'));
  try {
    const page = await hall.context.newPage();
    await page.goto(`http://hall.test:${port}/?qr`, { waitUntil: 'load' });
    const address = (await page.locator('.qr p a').textContent()).trim();
    assert.equal(address, `http://hall.test:${port}/`);
    const file = join(dir, 'qr.png');
    await page.screenshot({ path: file });
    const decoded = execFileSync('zbarimg', ['--raw', '-q', file], { encoding: 'utf8', timeout: 20000 }).trim();
    assert.equal(decoded, address);
    // Printed on A4 the code is at least 15 cm wide (96 CSS px to the inch).
    await page.emulateMedia({ media: 'print' });
    const width = await page.locator('.qr svg').evaluate((svg) => svg.getBoundingClientRect().width);
    assert.ok(width >= (15 / 2.54) * 96, `code ${width} px wide in print`);
    await page.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await closeBrowser(hall);
  }
  // Opened from 127.0.0.1 the poster carries no code, and says why.
  const local = await browser.context.newPage();
  await local.goto(`${baseUrl}/?qr`, { waitUntil: 'load' });
  assert.equal(await local.locator('.qr svg').count(), 0);
  assert.match(await local.locator('.qr h2').textContent(), /Phones cannot reach this address/);
  await local.close();
});

test('a search link opens the page and marks the gymnast', { timeout: 60000 }, async () => {
  const all = await pages();
  const ranked = all.find((x) => x.body.includes('class="num"'));
  const number = ranked.body.match(/<td class="num">(\d+)<\/td>/)[1];
  const page = await browser.context.newPage();
  await page.goto(`${baseUrl}/?find=${number}`, { waitUntil: 'load' });
  const link = page.locator(`.found a[href="?p=${ranked.p}#n=${number}"]`);
  await link.click();
  await page.waitForURL(new RegExp(`[?]p=${ranked.p}#n=${number}$`));
  const marked = await page.locator('tr.hit td.num').allTextContents();
  assert.deepEqual(marked.map((t) => t.trim()), [number]);
  assert.ok(await page.locator('tr.hit').isVisible());
  await page.close();
});
