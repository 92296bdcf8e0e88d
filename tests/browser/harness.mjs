// Shared by the browser tests: the server under test (a running one, or "galvora-live serve"
// started on a free loopback port) and headless Chromium.
//
// Server, one of:
//   GALVORA_URL=http://127.0.0.1:8080          a running server
//   GALVORA_BIN=.../galvora-live GALVORA_DB=.../demo.sqlite [GALVORA_QUEUE=.../pages.txt]
//                                              starts "galvora-live serve" on a free loopback port
// Browser: GALVORA_CHROMIUM (default /usr/bin/chromium).

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
export const STEP_TIMEOUT_MS = 15000;

// The queued pages' entries, by page number, each a list of its fields (the queue file the
// server was started with).
export function queueEntries() {
  return readFileSync(process.env.GALVORA_QUEUE, 'utf8').split('\n')
    .filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => [...l.matchAll(/\[([^\]]*)\]/g)].map((f) => f[1]));
}

// The first queued apparatus page (field 2 "Events", field 4 the apparatus number): {p, apparatus},
// or null.
export function firstApparatusPage() {
  const entries = queueEntries();
  const p = entries.findIndex((e) => e[1] === 'Events' && Number(e[3]) > 0);
  return p >= 0 ? { p, apparatus: Number(entries[p][3]) } : null;
}

// Runs one statement on the scoring file (GALVORA_DB) with the sqlite3 shell; its output, trimmed.
export function sql(statement) {
  return execFileSync('sqlite3', [process.env.GALVORA_DB, statement], { encoding: 'utf8', timeout: 20000 }).trim();
}

// The last row of the page's table: its gymnast's meet and number.
export function lastGymnast(page) {
  return page.evaluate(() => {
    const rows = document.querySelectorAll('main tbody > tr');
    const tr = rows[rows.length - 1];
    return { meet: tr.dataset.meet, num: tr.querySelector('td.num').textContent.trim() };
  });
}

// Commits a routine of that gymnast on apparatus `apparatus`: the first judge's entry and the
// final score.
export function enterScore({ meet, num }, apparatus, final, first = 0.1) {
  sql(`update gymnasts set E${apparatus}S1 = ${first}, E${apparatus}Final = ${final} where meetid = ${meet} and num = ${num}`);
}

const servers = [];  // the "serve" processes started here: {process, log}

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
export async function fetchText(url) {
  for (let attempt = 1; ; attempt++) {
    try {
      const response = await fetch(url, { signal: AbortSignal.timeout(5000) });
      return { status: response.status, body: await response.text() };
    } catch (error) {
      if (attempt >= 3 || error.name !== 'TypeError') throw error;
    }
  }
}

async function waitForServer(url, deadlineMs, server) {
  const deadline = Date.now() + deadlineMs;
  for (;;) {
    if (server.process.exitCode !== null)
      throw new Error(`galvora-live serve ended early (exit ${server.process.exitCode}):\n${server.log}`);
    try {
      if ((await fetchText(url)).status === 200) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`no answer from ${url}:\n${server.log}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// `serveOptions`: more options for "serve" (such as ['--refresh', '60']); a file may start more
// than one server. A running server (GALVORA_URL) is used as it is.
export async function startServer(serveOptions = []) {
  if (process.env.GALVORA_URL) return process.env.GALVORA_URL.replace(/\/+$/, '');
  const bin = process.env.GALVORA_BIN;
  const db = process.env.GALVORA_DB;
  if (!bin || !db)
    throw new Error('Set GALVORA_URL to a running server, or GALVORA_BIN and GALVORA_DB to start one');
  const port = await freePort();
  const args = ['serve', '--db', db, '--port', String(port), '--bind', '127.0.0.1'];
  if (process.env.GALVORA_QUEUE) args.push('--queue', process.env.GALVORA_QUEUE);
  args.push(...serveOptions);
  const server = { process: spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] }), log: '' };
  servers.push(server);
  server.process.stdout.on('data', (d) => (server.log += d));
  server.process.stderr.on('data', (d) => (server.log += d));
  const url = `http://127.0.0.1:${port}`;
  await waitForServer(`${url}/`, 20000, server);
  return url;
}

// Stops every server started here.
export async function stopServer() {
  while (servers.length) {
    const child = servers.pop().process;
    if (child.exitCode !== null) continue;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    await ended;
    clearTimeout(timer);
  }
}

// A persistent headless Chromium context in a fresh profile; close it with closeBrowser.
// `extraArgs`: more Chromium switches (such as a --host-resolver-rules mapping onto 127.0.0.1).
export async function launchBrowser({ extraArgs = [], ...options } = {}) {
  const profileDir = mkdtempSync(join(tmpdir(), 'galvora-chromium-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
    timeout: 30000,
    ...options,
  });
  return { context, profileDir };
}

export async function closeBrowser(browser) {
  if (!browser) return;
  if (browser.context) await browser.context.close();
  if (browser.profileDir) rmSync(browser.profileDir, { recursive: true, force: true });
}
