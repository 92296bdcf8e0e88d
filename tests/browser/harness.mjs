// Shared by the browser tests: the server under test (a running one, or "galvora-live serve"
// started on a free loopback port) and headless Chromium.
//
// Server, one of:
//   GALVORA_URL=http://127.0.0.1:8080          a running server
//   GALVORA_BIN=.../galvora-live GALVORA_DB=.../demo.sqlite [GALVORA_QUEUE=.../pages.txt]
//                                              starts "galvora-live serve" on a free loopback port
// Browser: GALVORA_CHROMIUM (default /usr/bin/chromium).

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
export const STEP_TIMEOUT_MS = 15000;

let serverProcess;
let serverLog = '';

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

export async function startServer() {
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

export async function stopServer() {
  if (!serverProcess || serverProcess.exitCode !== null) return;
  const ended = new Promise((resolve) => serverProcess.once('exit', resolve));
  serverProcess.kill('SIGTERM');
  const timer = setTimeout(() => serverProcess.kill('SIGKILL'), 10000);
  await ended;
  clearTimeout(timer);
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
