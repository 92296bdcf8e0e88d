// Headless Chromium as a spectator uses the pages: on a phone the leaders' places, names and
// scores are on the first screen of every page kind and the headings stay in view; gymnasts
// still to compete are muted; a score committed to the database is highlighted at the next
// refresh; followed gymnasts are found on every page; at 1920x1080 no page is wider than the
// screen.
//
// Server and browser: see harness.mjs. The tests write scores with the sqlite3 program into the
// demo database (GALVORA_DB), as the scoring application would.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  STEP_TIMEOUT_MS, closeBrowser, enterScore, fetchText, lastGymnast, launchBrowser, queueEntries, sql, startServer,
  stopServer,
} from './harness.mjs';

let baseUrl;
let browser;
const kinds = new Map();  // page kind -> the queued page showing it with the most rows
const results = [];       // every queued result page

// The kind of a result page from its table: "apparatus", "apparatus-detailed" (D/E/bonus/ND cells),
// "all-around", "meet", "combined-…", "team", "rotation".
function kindOf(body) {
  if (body.includes('class="rot"')) return 'rotation';
  const m = /<table class="rk ([^"]+)">/.exec(body);
  if (!m) return null;
  const c = m[1].split(' ');
  const base = c.includes('tm') ? 'team' : c.includes('meet') ? 'meet' : c.includes('aa') ? 'all-around'
    : c.includes('fig') ? 'apparatus-detailed' : 'apparatus';
  return c.includes('multi') ? `combined-${base}` : base;
}

before(async () => {
  baseUrl = await startServer();
  const home = (await fetchText(`${baseUrl}/`)).body;
  for (const m of home.matchAll(/href="\?p=(\d+)">([^<]*)<\/a>/g)) {
    const { body } = await fetchText(`${baseUrl}/?p=${m[1]}`);
    const kind = kindOf(body);
    const rows = (body.match(/<tr[ >]/g) || []).length;
    if (kind) results.push({ kind, p: Number(m[1]), title: m[2] });
    if (kind && (!kinds.has(kind) || rows > kinds.get(kind).rows))
      kinds.set(kind, { p: Number(m[1]), title: m[2], rows, body });
  }
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

async function openPage(viewport, path, options = {}) {
  if (!browser) browser = await launchBrowser({ viewport: { width: 1920, height: 1080 } });
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  await page.setViewportSize(viewport);
  if (options.dark) await page.emulateMedia({ colorScheme: 'dark' });
  if (options.route) await page.route(...options.route);  // [which requests, handler], from the start
  await page.goto(baseUrl + path, { waitUntil: 'load' });
  return page;
}

test('the demo shows every page kind', () => {
  for (const kind of ['apparatus', 'all-around', 'meet', 'team', 'rotation'])
    assert.ok(kinds.has(kind), `a ${kind} page among ${[...kinds.keys()].join(', ')}`);
});

test('on a phone the first five rows show place, name and score, and the headings stay in view', { timeout: 240000 }, async () => {
  for (const viewport of [{ width: 360, height: 740 }, { width: 390, height: 844 }]) {
    for (const [kind, info] of kinds) {
      const page = await openPage(viewport, `/?p=${info.p}`);
      const where = `${kind} page ${info.p} at ${viewport.width}x${viewport.height}`;
      const first = await page.evaluate((rotation) => {
        const box = (el) => { const r = el.getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom, w: r.width }; };
        const rows = [...document.querySelectorAll('main tbody > tr')]
          .filter((tr) => tr.getClientRects().length).slice(0, 5);
        const cells = rotation
          ? rows.map((tr) => [...tr.cells].filter((c) => c.getClientRects().length).map(box))
          : rows.map((tr) => ['td.rank', 'td.name', 'td.total'].map((s) => box(tr.querySelector(s))));
        const listed = [...document.querySelectorAll('main tbody > tr')].filter((tr) => tr.getClientRects().length).length;
        return { cells, listed, wide: document.documentElement.scrollWidth, title: document.getElementById('pagesum').textContent };
      }, kind === 'rotation');
      assert.equal(first.cells.length, Math.min(5, first.listed), `${where}: the first rows`);
      assert.ok(first.listed >= 3, `${where}: rows listed`);
      for (const [k, row] of first.cells.entries()) {
        assert.ok(row.length > 0, `${where}: row ${k + 1} shows a cell`);
        for (const c of row) {
          assert.ok(c.w > 0 && c.l >= 0 && c.r <= viewport.width && c.t >= 0 && c.b <= viewport.height,
            `${where}: row ${k + 1} cell at ${JSON.stringify(c)} is off the first screen`);
        }
      }
      assert.ok(first.wide <= viewport.width, `${where}: ${first.wide} px wide`);
      assert.equal(first.title, `Pages \u2014 ${info.title}`, `${where}: the page title`);

      // Far down a long table the headings are at the top of the screen.
      if (info.rows > 30) {
        const top = await page.evaluate(() => {
          const rows = document.querySelectorAll('main tbody > tr');
          rows[rows.length - 1].scrollIntoView();
          return new Promise((resolve) => requestAnimationFrame(() => {
            const heads = [...document.querySelectorAll('main thead th')].filter((h) => h.getClientRects().length);
            resolve({ y: scrollY, tops: heads.map((h) => Math.round(h.getBoundingClientRect().top)) });
          }));
        });
        assert.ok(top.y > 500, `${where}: scrolled`);
        assert.ok(top.tops.length > 0 && top.tops.every((t) => t >= 0 && t < 60), `${where}: headings at ${top.tops}`);
      }
      await page.close();
    }
  }
});

test('at 1920x1080 no page is wider than the screen', { timeout: 180000 }, async () => {
  for (const info of results) {
    const kind = `${info.kind} page ${info.p}`;
    const page = await openPage({ width: 1920, height: 1080 }, `/?p=${info.p}`);
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      tables: [...document.querySelectorAll('main .scroll')].map((s) => s.scrollWidth - s.clientWidth),
    }));
    assert.ok(widths.page <= 1920, `${kind}: page ${widths.page} px wide`);
    assert.ok(widths.tables.every((extra) => extra <= 0), `${kind}: a table overflows its box by ${widths.tables}`);
    await page.close();
  }
});

// Rows without a score: muted, "Behind" hidden, the place still there; a scored row is not.
test('gymnasts still to compete are muted on apparatus, all-around and meet pages', { timeout: 120000 }, async () => {
  const queue = queueEntries();
  for (const kind of ['apparatus', 'all-around', 'meet']) {
    const info = kinds.get(kind);
    const entry = queue[info.p];
    // The last gymnast listed has a routine taken back: as if not yet judged.
    const last = [...info.body.matchAll(/data-meet="(\d+)"><td class="rank">[^<]*<\/td><td class="num">(\d+)</g)].pop();
    const apparatus = Number(entry[3]) > 0 ? Number(entry[3]) : 1;
    sql(`update gymnasts set E${apparatus}S1 = null where meetid = ${last[1]} and num = ${last[2]}`);
    const page = await openPage({ width: 390, height: 844 }, `/?p=${info.p}`);
    const rows = await page.evaluate(() => [...document.querySelectorAll('main tbody > tr')].map((tr) => ({
      num: tr.querySelector('td.num').textContent.trim(),
      pending: tr.classList.contains('pending'),
      colour: getComputedStyle(tr.querySelector('td.name')).color,
      behind: tr.querySelector('td.out') ? getComputedStyle(tr.querySelector('td.out')).visibility : null,
      place: tr.querySelector('td.rank').textContent.trim(),
    })));
    const row = rows.find((r) => r.num === last[2]);
    const scored = rows.find((r) => !r.pending);
    assert.ok(row && row.pending, `${kind}: gymnast ${last[2]} is shown as not yet competed`);
    assert.ok(scored, `${kind}: a scored gymnast`);
    assert.notEqual(row.colour, scored.colour, `${kind}: muted`);
    if (kind !== 'meet') {
      assert.equal(row.behind, 'hidden', `${kind}: "Behind" hidden`);
      assert.equal(scored.behind, 'visible', `${kind}: "Behind" shown for a scored gymnast`);
    }
    assert.match(row.place, /^\d+/, `${kind}: the place stays`);
    await page.close();
  }
});

test('a routine committed while the page is open is highlighted and the update time moves', { timeout: 120000 }, async () => {
  const info = kinds.get('apparatus');
  const apparatus = Number(queueEntries()[info.p][3]);
  const page = await openPage({ width: 390, height: 844 }, `/?p=${info.p}`);
  // The last gymnast of the page takes the lead.
  const { meet, num } = await lastGymnast(page);
  const stamp = await page.locator('#updated').textContent();
  assert.match(stamp, /^Updated \d/);
  await page.waitForTimeout(1100);  // the shown time has whole seconds
  enterScore({ meet, num }, apparatus, 19.95, 0.2);
  const row = page.locator(`main tbody tr[data-meet="${meet}"]:has(td.num:text-is("${num}"))`);
  await row.locator('xpath=self::*[contains(@class,"chg")]').waitFor({ timeout: 30000 });
  assert.equal((await row.locator('td.total').textContent()).trim(), '19.950');
  assert.match(await row.locator('td.rank').getAttribute('class'), /\bup\b/, 'the place moved up');
  assert.notEqual(await page.locator('#updated').textContent(), stamp, 'the update time moved');
  assert.match(await page.locator('#announce').textContent(), /^\d+ new scores?$/);
  await page.close();
});

test('a followed gymnast is in the strip and marked on another page and after a reload', { timeout: 120000 }, async () => {
  const apparatus = kinds.get('apparatus');
  const aa = kinds.get('all-around');
  // A gymnast on both pages.
  const nums = (body) => new Set([...body.matchAll(/data-meet="(\d+)"><td class="rank">[^<]*<\/td><td class="num">(\d+)</g)].map((m) => `${m[1]}:${m[2]}`));
  const onAa = nums(aa.body);
  const key = [...nums(apparatus.body)].find((k) => onAa.has(k));
  assert.ok(key, 'a gymnast on both pages');
  const [meet, num] = key.split(':');
  const page = await openPage({ width: 390, height: 844 }, `/?p=${apparatus.p}`);
  const row = page.locator(`main tbody tr[data-meet="${meet}"]:has(td.num:text-is("${num}"))`);
  const name = (await row.locator('td.name').textContent()).trim();
  const star = row.getByRole('button', { name: `Follow ${name}`, exact: true });
  await star.click();
  assert.equal(await star.getAttribute('aria-pressed'), 'true');

  const check = async (where) => {
    const strip = page.locator('#following a', { hasText: name });
    assert.equal(await strip.count(), 1, `${where}: in the strip`);
    const href = await strip.getAttribute('href');
    const marked = page.locator(`main tbody tr.fav:has(td.num:text-is("${num}"))`);
    assert.equal(await marked.count(), 1, `${where}: highlighted`);
    assert.equal(`#${await marked.getAttribute('id')}`, href, `${where}: the strip links to the row`);
    const place = (await marked.locator('td.rank').textContent()).trim();
    assert.ok((await page.locator('#following li', { hasText: name }).textContent()).includes(place), `${where}: place shown`);
  };
  await check('the apparatus page');
  await page.goto(`${baseUrl}/?p=${aa.p}`, { waitUntil: 'load' });
  await check('the all-around page');
  await page.reload({ waitUntil: 'load' });
  await check('after a reload');

  // Removed from the strip: no longer marked.
  await page.getByRole('button', { name: `Stop following ${name}` }).click();
  assert.equal(await page.locator('main tbody tr.fav').count(), 0);
  assert.ok(await page.locator('#following').isHidden());
  await page.close();
});

test('the Rank heading opens the legend of the marks on a phone', { timeout: 60000 }, async () => {
  for (const kind of ['apparatus', 'team']) {
    const page = await openPage({ width: 360, height: 740 }, `/?p=${kinds.get(kind).p}`);
    const legend = page.locator('#legend');
    assert.ok(await legend.isHidden(), `${kind}: folded`);
    await page.getByRole('button', { name: 'Rank', exact: true }).click();
    assert.ok(await legend.isVisible(), `${kind}: opened`);
    const text = await legend.textContent();
    for (const mark of ['T', '*', '=']) assert.ok(text.includes(`${mark} `) || text.includes(mark), `${kind}: ${mark}`);
    if (kind === 'apparatus') assert.match(text, /foreign athlete/);
    await page.close();
  }
});

test('on a phone the rotation page shows one apparatus at a time, chosen by its name', { timeout: 60000 }, async () => {
  const page = await openPage({ width: 360, height: 740 }, `/?p=${kinds.get('rotation').p}`);
  const shownHeads = () => page.evaluate(() =>
    [...document.querySelectorAll('main thead th')].filter((h) => h.getClientRects().length).map((h) => h.textContent.trim()));
  const tabs = await page.locator('.apptabs button').allTextContents();
  assert.ok(tabs.length > 1, 'a button per apparatus');
  assert.deepEqual(await shownHeads(), [tabs[0]]);
  await page.getByRole('button', { name: tabs[1], exact: true }).click();
  assert.deepEqual(await shownHeads(), [tabs[1]]);
  assert.equal(await page.getByRole('button', { name: tabs[1], exact: true }).getAttribute('aria-pressed'), 'true');
  await page.reload({ waitUntil: 'load' });
  assert.deepEqual(await shownHeads(), [tabs[1]], 'the choice is kept for the page');
  await page.close();
});

test('on a phone a row\'s details open with its button', { timeout: 60000 }, async () => {
  const info = kinds.get('apparatus-detailed');
  assert.ok(info, 'a page with D, E, bonus and ND cells');
  const page = await openPage({ width: 390, height: 844 }, `/?p=${info.p}`);
  const row = page.locator('main tbody tr').first();
  const detail = row.locator('td').nth(4);  // D
  assert.ok(await detail.isHidden(), 'folded');
  const name = (await row.locator('td.name').textContent()).trim();
  const fold = row.getByRole('button', { name: `Details of ${name}`, exact: true });
  await fold.click();
  assert.ok(await detail.isVisible(), 'opened');
  assert.equal(await fold.getAttribute('aria-expanded'), 'true');
  assert.equal(await detail.getAttribute('data-h'), 'D', 'labelled with its heading');
  await page.close();
});

test('a busy server keeps the page as it is; a lost database shows the notice', { timeout: 90000 }, async () => {
  const info = kinds.get('apparatus');
  let asked = 0;
  let retryAfter = true;
  // Once the page is shown the server is busy: it refuses the page's change stream too, so the
  // page asks at the refresh interval.
  const page = await openPage({ width: 390, height: 844 }, `/?p=${info.p}`, { route: [
    (url) => url.searchParams.get('p') === String(info.p), (route) => {
      if (route.request().isNavigationRequest()) return route.continue();
      if (!new URL(route.request().url()).searchParams.has('events')) asked += 1;
      const headers = { 'Content-Type': 'text/html; charset=utf-8' };
      if (retryAfter) headers['Retry-After'] = '2';
      return route.fulfill({ status: 503, headers, body: '<!doctype html><title>busy</title>' });
    }] });
  const rows = await page.locator('main tbody > tr').count();
  const refreshes = async (n) => {  // waits for n more refreshes of the page (60 s at most)
    const start = asked;
    for (let waited = 0; asked < start + n; waited += 200) {
      assert.ok(waited < 60000, 'the page refreshes');
      await page.waitForTimeout(200);
    }
  };
  await refreshes(2);
  assert.equal(await page.locator('#offline').isHidden(), true, 'no notice while the server is busy');
  assert.equal(await page.locator('main tbody > tr').count(), rows, 'the page is kept');
  retryAfter = false;
  await refreshes(1);
  await page.locator('#offline').waitFor({ state: 'visible', timeout: 15000 });
  assert.equal(await page.locator('main tbody > tr').count(), rows);
  await page.close();
});
