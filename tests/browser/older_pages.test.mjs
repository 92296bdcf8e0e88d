// Headless Chromium on a phone (390x844) while the server answers with older pages, as a busy
// `serve --busy-older` does (header X-Galvora-Older: SECONDS): the page's "Updated" line shows the
// time the page is as of and says the server is busy; the next current answer puts it back, even
// when its bytes are the same; a first page that came older is marked too.
//
// Server and browser: see harness.mjs. The page is opened through a small proxy on 127.0.0.1 that
// passes everything to the real server and adds the header when told to (request routing would
// turn the browser's cache off, and the page reads its first answer's headers from that cache).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { request as forward, createServer } from 'node:http';
import {
  STEP_TIMEOUT_MS, closeBrowser, enterScore, firstApparatusPage, lastGymnast, launchBrowser, startServer, stopServer,
} from './harness.mjs';

let browser;
let page0;           // an apparatus page: {p, apparatus}
const proxies = [];  // one in front of each server

// A proxy in front of `target`. Its `mark` says which answers to the page get the header:
// 'all', 'first' (the browser's loading of the page) or null; `plain` drops the page's own
// condition (If-None-Match) so that the server answers 200 with the same bytes; `refuseStream`
// answers the page's event stream 503; while `held` (see hold()) the page's requests after its
// loading wait.
async function startProxy(target) {
  const up = new URL(target);
  const proxy = { mark: null, plain: false, refuseStream: false, held: null };
  proxy.hold = () => {
    let release;
    proxy.held = new Promise((resolve) => { release = resolve; });
    return () => { proxy.held = null; release(); };
  };
  proxy.server = createServer(async (req, res) => {
    const path = new URL(req.url, up).searchParams;
    const events = path.has('events'), own = path.get('p') === String(page0.p) && !events;
    const first = req.headers['sec-fetch-mode'] === 'navigate';
    if (events && proxy.refuseStream) {
      res.writeHead(503, { 'Retry-After': '5' });
      res.end('busy');
      return;
    }
    if (own && !first && proxy.held) await proxy.held;
    const headers = { ...req.headers };
    if (own && !first && proxy.plain) delete headers['if-none-match'];
    const out = forward({ host: up.hostname, port: up.port, method: req.method, path: req.url, headers }, (answer) => {
      const back = { ...answer.headers };
      for (const h of ['connection', 'keep-alive', 'transfer-encoding']) delete back[h];
      if (own && (proxy.mark === 'all' || (proxy.mark === 'first' && first))) back['x-galvora-older'] = '30';
      res.writeHead(answer.statusCode, back);
      answer.pipe(res);
    });
    out.on('error', () => res.destroy());
    req.pipe(out);
  });
  await new Promise((resolve) => proxy.server.listen(0, '127.0.0.1', resolve));
  proxy.url = `http://127.0.0.1:${proxy.server.address().port}`;
  proxies.push(proxy);
  return proxy;
}

before(async () => {
  page0 = firstApparatusPage();
  assert.ok(page0, 'the demo queue has an apparatus page');
  browser = await launchBrowser({ viewport: { width: 390, height: 844 } });
});

after(async () => {
  await closeBrowser(browser);
  for (const proxy of proxies) {
    proxy.server.closeAllConnections();
    proxy.server.close();
  }
  await stopServer();
});

async function openPage(proxy) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  await page.goto(`${proxy.url}/?p=${page0.p}`, { waitUntil: 'load' });
  return page;
}

// The "Updated" line: its text, whether it is marked, how many seconds its time is behind the
// phone's clock, and the lines it takes.
function updatedLine(page) {
  return page.evaluate(() => {
    const el = document.getElementById('updated');
    const m = /^Updated (\d\d):(\d\d):(\d\d)( \(server busy\))?$/.exec(el.textContent);
    const range = document.createRange();
    range.selectNodeContents(el);
    const d = new Date();
    const now = d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
    return {
      text: el.textContent,
      busy: !!(m && m[4]),
      marked: el.classList.contains('older'),
      behind: m ? (((now - (+m[1] * 3600 + +m[2] * 60 + +m[3])) % 86400) + 86400) % 86400 : null,
      lines: range.getClientRects().length,
    };
  });
}

// Waits until the line is (or is not) marked busy, then checks its time: about 30 s behind the
// phone's clock when marked, the phone's time when not.
async function expectLine(page, busy, where) {
  await page.waitForFunction((b) => /\(server busy\)$/.test(document.getElementById('updated').textContent) === b,
    busy, { timeout: 12000 });
  const line = await updatedLine(page);
  assert.equal(line.marked, busy, `${where}: marked (${line.text})`);
  if (busy) assert.ok(line.behind >= 29 && line.behind <= 34, `${where}: ${line.text} is ${line.behind} s behind`);
  else assert.ok(line.behind !== null && line.behind <= 3, `${where}: ${line.text} is ${line.behind} s behind`);
  assert.equal(line.lines, 1, `${where}: one line`);
}

// Commits a new score for the page's last gymnast and waits until the page shows it.
async function commitAndSee(page, score) {
  const { meet, num } = await lastGymnast(page);
  enterScore({ meet, num }, page0.apparatus, score);
  await page.locator(`main tbody tr[data-meet="${meet}"]:has(td.num:text-is("${num}")) td.total:text-is("${score.toFixed(3)}")`)
    .waitFor({ timeout: 15000 });
}

test('an older answer marks the "Updated" time, and the next current one clears the mark', { timeout: 120000 }, async () => {
  // Refreshes every 5 s, by asking (the stream refused).
  const proxy = await startProxy(await startServer(['--refresh', '5']));
  proxy.refuseStream = true;
  const page = await openPage(proxy);
  await expectLine(page, false, 'opened');
  // Each kind of answer first marked, then plain: the mark goes even when nothing else changes.
  for (const [kind, setup] of [
    ['a 304', async () => {}],
    ['a 200 with the same bytes', async () => { proxy.plain = true; }],
    ['a 200 with a new score', async () => commitAndSee(page, 19.95)],
  ]) {
    proxy.mark = 'all';
    await setup();
    await expectLine(page, true, `${kind}, older`);
    proxy.mark = null;
    await expectLine(page, false, `${kind}, then current`);
    proxy.plain = false;
  }
  await page.close();
});

test('a first page that came older is marked until an answer says it is current', { timeout: 120000 }, async () => {
  // Refreshes every 60 s: what clears the mark sooner is the page asking at its stream's first event.
  const proxy = await startProxy(await startServer(['--refresh', '60']));
  proxy.mark = 'first';
  let release = proxy.hold();
  const page = await openPage(proxy);
  await expectLine(page, true, 'loaded older');
  release();
  await expectLine(page, false, 'its refresh answered current');
  // Loaded again: the browser's stored copy is confirmed by a 304, which leaves the older
  // answer's header stored beside it; the page must not stay marked.
  proxy.mark = null;
  release = proxy.hold();
  await page.reload({ waitUntil: 'load' });
  await page.waitForTimeout(1500);  // the page has read its stored copy
  release();
  await expectLine(page, false, 'loaded again, current');
  await page.waitForTimeout(1000);
  assert.equal((await updatedLine(page)).marked, false, 'loaded again: stays current');
  await page.close();
});
