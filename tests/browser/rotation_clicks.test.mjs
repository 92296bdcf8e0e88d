// Headless Chromium clicks through the rotation status page's buttons: squad, flight and
// missing-scores links reload the page, and the caption and the selected buttons follow.
//
// Server, one of:
//   GALVORA_URL=http://127.0.0.1:8080          a running server
//   GALVORA_BIN=.../galvora-live GALVORA_DB=.../demo.sqlite [GALVORA_QUEUE=.../pages.txt]
//                                              starts "galvora-live serve" on a free loopback port
// Page: GALVORA_ROTATION_PAGE=9 (a rotation page listed by squad, with at least two squads);
// without it the first page offering a "Squad B" button is used.
// Browser: GALVORA_CHROMIUM (default /usr/bin/chromium).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.GALVORA_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
const STEP_TIMEOUT_MS = 15000;

let baseUrl;
let serverProcess;
let serverLog = '';
let profileDir;
let context;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The server closes idle keep-alive connections after a short wait; a request that meets a
// connection just closed is sent again on a new one, as browsers do.
async function fetchText(url) {
  for (let attempt = 1; ; attempt++) {
    try {
      const response = await fetch(url, { signal: AbortSignal.timeout(5000) });
      return { status: response.status, body: await response.text() };
    } catch (error) {
      if (attempt >= 3 || error.name !== 'TypeError') throw error;
    }
  }
}

async function waitForServer(url, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  for (;;) {
    if (serverProcess && serverProcess.exitCode !== null)
      throw new Error(`galvora-live serve ended early (exit ${serverProcess.exitCode}):\n${serverLog}`);
    try {
      if ((await fetchText(url)).status === 200) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`no answer from ${url}:\n${serverLog}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

async function startServer() {
  if (process.env.GALVORA_URL) return process.env.GALVORA_URL.replace(/\/+$/, '');
  const bin = process.env.GALVORA_BIN;
  const db = process.env.GALVORA_DB;
  if (!bin || !db)
    throw new Error('Set GALVORA_URL to a running server, or GALVORA_BIN and GALVORA_DB to start one');
  const port = await freePort();
  const args = ['serve', '--db', db, '--port', String(port), '--bind', '127.0.0.1'];
  if (process.env.GALVORA_QUEUE) args.push('--queue', process.env.GALVORA_QUEUE);
  serverProcess = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  serverProcess.stdout.on('data', (d) => (serverLog += d));
  serverProcess.stderr.on('data', (d) => (serverLog += d));
  const url = `http://127.0.0.1:${port}`;
  await waitForServer(`${url}/`, 20000);
  return url;
}

async function stopServer() {
  if (!serverProcess || serverProcess.exitCode !== null) return;
  const ended = new Promise((resolve) => serverProcess.once('exit', resolve));
  serverProcess.kill('SIGTERM');
  const timer = setTimeout(() => serverProcess.kill('SIGKILL'), 10000);
  await ended;
  clearTimeout(timer);
}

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
  profileDir = mkdtempSync(join(tmpdir(), 'galvora-chromium-'));
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    timeout: 30000,
  });
});

after(async () => {
  if (context) await context.close();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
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
