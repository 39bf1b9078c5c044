// The panel in headless Chromium against a server whose control prints each
// call with its monotonic time: holds, releases, the dead-man lease, buttons,
// presets, the live log and the banners.
//   KVHOST_WEB_TEST_SERVER=path CHROMIUM=/usr/bin/chromium KVHOST_ARTIFACTS=dir node panel.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log('SKIPPED: playwright-core is not installed; run `npm ci` in tests/host/web/browser');
  process.exit(77);
}

const SERVER = process.env.KVHOST_WEB_TEST_SERVER;
const ARTIFACTS = process.env.KVHOST_ARTIFACTS || path.resolve('artifacts');
const LEASE_MS = 1000;
const WAIT_MS = 3000;

// The test server: its address, and every call its control printed.
class PanelServer {
  constructor() {
    this.calls = [];
    this.waiters = [];
    this.process = spawn(SERVER, ['--lease-ms', String(LEASE_MS)], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.address = new Promise((resolve, reject) => {
      this.process.once('error', reject);
      this.process.once('exit', (code) => reject(new Error(`the test server ended (${code})`)));
      readline.createInterface({ input: this.process.stdout }).on('line', (line) => {
        if (line.startsWith('panel: ')) return resolve(line.slice('panel: '.length));
        const [ns, ...words] = line.split(' ');
        this.calls.push({ ns: BigInt(ns), text: words.join(' ') });
        this.waiters = this.waiters.filter((waiter) => !waiter());
      });
    });
  }

  // The first call from index on whose text matches, within timeout.
  waitForCall(pattern, from = 0, timeout = WAIT_MS) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const call = this.calls.slice(from).find((c) => pattern.test(c.text));
        if (call) resolve(call);
        return call !== undefined;
      };
      if (check()) return;
      this.waiters.push(check);
      setTimeout(() => reject(new Error(`no call matching ${pattern} within ${timeout} ms; calls: ` +
        this.calls.slice(from).map((c) => c.text).join(' | '))), timeout);
    });
  }

  tell(line) { this.process.stdin.write(`${line}\n`); }
  stop() { this.process.stdin.end(); }
}

let server;
let browser;
let url;
const figures = {};

before(async () => {
  assert.ok(SERVER, 'KVHOST_WEB_TEST_SERVER names the test server binary');
  mkdirSync(ARTIFACTS, { recursive: true });
  server = new PanelServer();
  url = await server.address;
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: asRoot ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  await browser?.close();
  server?.stop();
  writeFileSync(path.join(ARTIFACTS, 'figures.json'), `${JSON.stringify(figures, null, 2)}\n`);
});

async function openPanel() {
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page };
}

// Pointer on the pad, at a fraction of its radius from the centre.
async function padPoint(page, x, y) {
  const box = await page.locator('#pad').boundingBox();
  return [box.x + box.width / 2 + (x * box.width) / 2, box.y + box.height / 2 - (y * box.height) / 2];
}

async function holdPad(page, x, y) {
  const [cx, cy] = await padPoint(page, 0, 0);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(...(await padPoint(page, x, y)));
}

const PAN_RIGHT = /^move 1 [1-9]\d* 0 0$/;
const STOP_1 = /^move 1 0 0 0$/;

test('a page opened without the token gets nothing', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const response = await page.goto(url.replace(/\?token=.*/, ''));
  assert.equal(response.status(), 403);
  assert.equal(await page.locator('#pad').count(), 0);
  await context.close();
});

test('holding the pad to the right pans once; letting go stops at once', async () => {
  const { context, page } = await openPanel();
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  const from = server.calls.length;
  await holdPad(page, 0.8, 0);
  const pan = await server.waitForCall(PAN_RIGHT, from);
  await page.waitForTimeout(LEASE_MS * 0.7);  // heartbeats keep it past the lease
  const moves = server.calls.slice(from).filter((c) => c.text.startsWith('move'));
  assert.deepEqual(moves.map((c) => c.text), [pan.text], 'one move while held, no train of repeats');

  const released = process.hrtime.bigint();
  await page.mouse.up();
  const stop = await server.waitForCall(STOP_1, from);
  figures.releaseToStopMs = Number(stop.ns - released) / 1e6;
  console.log(`release on the page -> stop call: ${figures.releaseToStopMs.toFixed(1)} ms`);
  await page.screenshot({ path: path.join(ARTIFACTS, 'panel.png'), fullPage: true });
  await context.close();
});

test('releasing another input does not end a hold; blur ends it', async () => {
  const { context, page } = await openPanel();
  const from = server.calls.length;
  await holdPad(page, 0.8, 0);
  const pan = await server.waitForCall(PAN_RIGHT, from);
  await page.keyboard.down('ArrowUp');
  await server.waitForCall(/^move 1 [1-9]\d* [1-9]\d* 0$/, from);
  const upAt = server.calls.length;
  await page.keyboard.up('ArrowUp');
  const back = await server.waitForCall(/^move 1 /, upAt);
  assert.equal(back.text, pan.text, 'the pad still holds its pan');

  const blurAt = server.calls.length;
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await server.waitForCall(STOP_1, blurAt);
  await page.mouse.up();
  await context.close();
});

test('a page closed while holding leaves no camera moving', async () => {
  const { context, page } = await openPanel();
  const from = server.calls.length;
  await holdPad(page, -0.5, 0.5);
  await server.waitForCall(/^move 1 -\d+ \d+ 0$/, from);
  const closed = process.hrtime.bigint();
  await page.close();
  const stop = await server.waitForCall(STOP_1, from, LEASE_MS * 2);
  assert.ok(Number(stop.ns - closed) / 1e6 < LEASE_MS * 1.5, 'the stop came within the lease');
  await context.close();
});

test('when the page goes silent the server stops the camera, and the page says so', async () => {
  const { context, page } = await openPanel();
  const from = server.calls.length;
  await holdPad(page, 0.8, 0);
  await server.waitForCall(PAN_RIGHT, from);
  const silent = process.hrtime.bigint();
  await context.setOffline(true);
  const stop = await server.waitForCall(STOP_1, from, LEASE_MS * 3);
  figures.silenceToServerStopMs = Number(stop.ns - silent) / 1e6;
  assert.ok(figures.silenceToServerStopMs >= LEASE_MS * 0.5, 'the stop came from the lease, not the page');
  await context.setOffline(false);
  await page.waitForSelector('#notice:not([hidden])', { timeout: WAIT_MS });
  assert.match(await page.locator('#notice').textContent(), /stopped camera 1/);
  await page.mouse.up();
  await context.close();
});

test('buttons, presets, the second camera and the live log', async () => {
  const { context, page } = await openPanel();
  assert.equal(await page.locator('#button-grid button').count(), 7);
  const from = server.calls.length;
  await page.locator('#button-grid button[data-id="OK"]').click();
  await server.waitForCall(/^press 1 OK$/, from);
  await page.fill('#preset-number', '5');
  await page.locator('#preset-commands button[data-code="102"]').click();
  await server.waitForCall(/^execute 1 102 5$/, from);
  await page.locator('#preset-commands button[data-code="103"]').click();
  await server.waitForCall(/^execute 1 103 5$/, from);
  await page.selectOption('#camera', '4');
  await page.locator('#button-grid button[data-id="NORTH"]').click();
  await server.waitForCall(/^press 4 NORTH$/, from);
  await page.locator('#frames li', { hasText: 'stand-in: press 4 NORTH' }).waitFor({ timeout: WAIT_MS });

  await page.keyboard.down('ArrowLeft');
  await server.waitForCall(/^move 4 -\d+ 0 0$/, from);
  const stopAt = server.calls.length;
  await page.locator('#stop-all').click();
  await server.waitForCall(/^move 4 0 0 0$/, stopAt);
  await page.keyboard.up('ArrowLeft');
  await page.screenshot({ path: path.join(ARTIFACTS, 'panel.png'), fullPage: true });
  await context.close();
});

test('a failed line and a server that is gone show a banner', async () => {
  const { context, page } = await openPanel();
  server.tell('line-failed writing to /dev/pts/9 failed: Input/output error');
  await page.waitForSelector('#banner:not([hidden])', { timeout: WAIT_MS });
  assert.match(await page.locator('#banner').textContent(), /line to the cameras has failed.*Input\/output error/);
  server.stop();
  await new Promise((resolve) => server.process.once('exit', resolve));
  await page.waitForFunction(() => /cannot be reached/.test(document.getElementById('banner').textContent),
    null, { timeout: WAIT_MS });
  await context.close();
});
