// Headless Chromium clicks through the rotation status page's buttons: squad, flight and
// missing-scores links reload the page, and the caption and the selected buttons follow.
//
// Server and browser: see harness.mjs.
// Page: GALVORA_ROTATION_PAGE=9 (a rotation page listed by squad, with at least two squads);
// without it the first page offering a "Squad B" button is used.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { STEP_TIMEOUT_MS, closeBrowser, fetchText, launchBrowser, startServer, stopServer } from './harness.mjs';

let baseUrl;
let browser;
let context;

// The page number of the rotation page to drive.
async function rotationPage() {
  if (process.env.GALVORA_ROTATION_PAGE) return Number.parseInt(process.env.GALVORA_ROTATION_PAGE, 10);
  const home = await fetchText(`${baseUrl}/`);
  const pages = [...home.body.matchAll(/href="\?p=(\d+)"/g)].map((m) => Number(m[1]));
  for (const p of pages.filter((p) => p <= 99)) {
    const { body } = await fetchText(`${baseUrl}/?p=${p}`);
    if (body.includes('id="rotbtnsel"') && body.includes('>Squad B</a>')) return p;
  }
  throw new Error('no rotation page listed by squad with a "Squad B" button; set GALVORA_ROTATION_PAGE');
}

async function text(page, selector) {
  const element = page.locator(selector).first();
  await element.waitFor({ timeout: STEP_TIMEOUT_MS });
  return (await element.textContent()).trim();
}

async function caption(page) {
  return text(page, 'text=/^\\s*Rotation Status - /');
}

// Clicks the link with exactly this text and waits for the page it loads.
async function clickLink(page, label, urlPattern) {
  await Promise.all([
    page.waitForURL(urlPattern, { timeout: STEP_TIMEOUT_MS, waitUntil: 'load' }),
    page.getByRole('link', { name: label, exact: true }).first().click({ timeout: STEP_TIMEOUT_MS }),
  ]);
}

function query(page) {
  const url = new URL(page.url());
  return Object.fromEntries(['p', 'r', 'f', 's'].map((k) => [k, url.searchParams.get(k)]));
}

before(async () => {
  baseUrl = await startServer();
  browser = await launchBrowser();
  context = browser.context;
});

after(async () => {
  await closeBrowser(browser);
  await stopServer();
});

test('rotation page buttons switch squad, flight and missing scores', { timeout: 120000 }, async () => {
  const p = await rotationPage();
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);

  const first = await page.goto(`${baseUrl}/?p=${p}`, { waitUntil: 'load' });
  assert.equal(first.status(), 200);
  assert.equal(await caption(page), 'Rotation Status - Squad A - Flight A');
  assert.equal(await text(page, '#rotbtnsel'), 'Squad A');
  assert.equal(await text(page, '#fltbtnsel'), 'Flight A');

  await clickLink(page, 'Squad B', /[?&]r=2(&|$)/);
  assert.deepEqual(query(page), { p: String(p), r: '2', f: '1', s: '0' });
  assert.equal(await caption(page), 'Rotation Status - Squad B - Flight A');
  assert.equal(await text(page, '#rotbtnsel'), 'Squad B');
  assert.equal(await text(page, '#fltbtnsel'), 'Flight A');

  await clickLink(page, 'Flight B', /[?&]f=2(&|$)/);
  assert.deepEqual(query(page), { p: String(p), r: '2', f: '2', s: '0' });
  assert.equal(await caption(page), 'Rotation Status - Squad B - Flight B');
  assert.equal(await text(page, '#rotbtnsel'), 'Squad B');
  assert.equal(await text(page, '#fltbtnsel'), 'Flight B');

  await clickLink(page, 'Show Only Missing Scores', /[?&]s=1(&|$)/);
  assert.deepEqual(query(page), { p: String(p), r: '2', f: '2', s: '1' });
  assert.equal(await caption(page), 'Rotation Status - Squad B - Flight B');
  assert.equal(await text(page, '#rotbtnsel'), 'Squad B');
  assert.equal(await text(page, '#fltbtnsel'), 'Flight B');
  assert.equal(await text(page, '#showbtn'), 'Show All Scores');
  // Only missing scores are listed now: every filled cell carries the placeholder and a colour.
  const cells = await page.locator('tbody td').evaluateAll((tds) =>
    tds.filter((td) => td.textContent.trim() !== '').map((td) => ({
      text: td.textContent,
      colour: td.getAttribute('bgcolor'),
    })),
  );
  for (const cell of cells) {
    assert.ok(cell.text.includes('__.___'), `cell without a missing score: ${cell.text}`);
    assert.match(cell.colour ?? '', /^#[0-9A-F]{6}$/);
  }

  await page.close();
});
