// The panel in headless Chromium against the real tool, `kvhost --pty serve`,
// with this test listening on the pty's far end: what a page does arrives
// there as the camera's frames. Holds, releases, the dead-man lease, buttons,
// presets, the live log, and the end of the run.
//   KVHOST=path KVHOST_MODULE=path CHROMIUM=/usr/bin/chromium KVHOST_ARTIFACTS=dir node panel.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import tty from 'node:tty';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log('SKIPPED: playwright-core is not installed; run `npm ci` in tests/host/web/browser');
  process.exit(77);
}

const ARTIFACTS = process.env.KVHOST_ARTIFACTS || path.resolve('artifacts');
const LEASE_MS = 1000;     // kvhost serve's dead-man lease
const INTERVAL_MS = 500;   // the module's refresh interval
const WAIT_MS = 3000;

// Frames as the camera gets them: STX "AD" address ";GC7:" data ETX.
const frameOf = (address, data) => new RegExp(`^\\x02AD${address};GC7:${data}\\x03$`);
const PAN_RIGHT_1 = frameOf('01', '9028C[1-9A-F]0');
const STOP_1 = frameOf('01', '9028100');

// kvhost serve on a pty: the far end read here, each frame with the time it
// came; the tool's log of what it sent (its standard output).
class ServedLine {
  constructor() {
    this.frames = [];
    this.log = [];
    this.waiters = [];
    this.tool = spawn(process.env.KVHOST, ['--module', process.env.KVHOST_MODULE, '--pty', '--address', '1',
      '--address', '4', 'serve', '--listen', '127.0.0.1:0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    this.exited = new Promise((resolve) => this.tool.once('exit', (code, signal) => resolve({ code, signal })));
    this.address = new Promise((resolve, reject) => {
      this.tool.once('error', reject);
      this.exited.then(({ code }) => reject(new Error(`kvhost serve ended (${code})`)));
      readline.createInterface({ input: this.tool.stdout }).on('line', (line) => {
        if (line.startsWith('pty: ')) this.listen(line.slice('pty: '.length));
        else if (line.startsWith('panel: ')) resolve(line.slice('panel: '.length));
        else this.log.push(line);
      });
    });
  }

  listen(name) {
    const far = new tty.ReadStream(fs.openSync(name, fs.constants.O_RDWR | fs.constants.O_NOCTTY));
    let pending = '';
    far.on('data', (chunk) => {
      const at = process.hrtime.bigint();
      pending += chunk.toString('latin1');
      for (let end = pending.indexOf('\x03'); end >= 0; end = pending.indexOf('\x03')) {
        this.frames.push({ bytes: pending.slice(0, end + 1), at });
        pending = pending.slice(end + 1);
      }
      this.waiters = this.waiters.filter((waiter) => !waiter());
    });
    far.on('error', () => {});
    this.far = far;
  }

  // The first frame from index on that matches, within timeout.
  waitForFrame(pattern, from = 0, timeout = WAIT_MS) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const frame = this.frames.slice(from).find((f) => pattern.test(f.bytes));
        if (frame) resolve(frame);
        return frame !== undefined;
      };
      if (check()) return;
      this.waiters.push(check);
      setTimeout(() => reject(new Error(`no frame matching ${pattern} within ${timeout} ms; frames: ` +
        this.frames.slice(from).map((f) => JSON.stringify(f.bytes)).join(' '))), timeout);
    });
  }
}

let line;
let browser;
let url;
const figures = {};

before(async () => {
  assert.ok(process.env.KVHOST, 'KVHOST names the kvhost binary');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  line = new ServedLine();
  url = await line.address;
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: asRoot ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  await browser?.close();
  if (line?.tool.exitCode === null) line.tool.kill('SIGKILL');
  line?.far?.destroy();
  fs.writeFileSync(path.join(ARTIFACTS, 'figures.json'), `${JSON.stringify(figures, null, 2)}\n`);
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a page opened without the token gets nothing', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const from = line.frames.length;
  const response = await page.goto(url.replace(/\?token=.*/, ''));
  assert.equal(response.status(), 403);
  assert.equal(await page.locator('#pad').count(), 0);
  const api = await page.request.post(new URL('/api/move', url).href,
    { data: { address: 1, pan: 3000, tilt: 0, zoom: 0 } });
  assert.equal(api.status(), 403);
  await sleep(100);
  assert.equal(line.frames.length, from, 'nothing reached the line');
  await context.close();
});

test('holding the pad right pans, refreshed; letting go stops at once', async () => {
  const { context, page } = await openPanel();
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  const from = line.frames.length;
  const logFrom = line.log.length;
  await holdPad(page, 0.8, 0);
  const pan = await line.waitForFrame(PAN_RIGHT_1, from);
  // Past the lease: the heartbeats keep the motion, the timer refreshes it.
  await sleep(LEASE_MS + 200);
  const held = line.frames.slice(from);
  assert.ok(held.length >= 2, `the pan and its refreshes: ${held.length} frames`);
  assert.ok(held.every((f) => f.bytes === pan.bytes), 'only the pan while held');
  const sent = line.log.slice(logFrom).filter((l) => l.includes('pan right'));
  assert.equal(sent.filter((l) => !l.endsWith('(refresh)')).length, 1, `one move from the page:\n${sent.join('\n')}`);

  const stopFrom = line.frames.length;
  const released = process.hrtime.bigint();
  await page.mouse.up();
  const stop = await line.waitForFrame(STOP_1, stopFrom);
  figures.releaseToStopFrameMs = Number(stop.at - released) / 1e6;
  console.log(`release on the page -> stop frame at the pty: ${figures.releaseToStopFrameMs.toFixed(1)} ms`);
  await page.locator('#frames li', { hasText: 'camera 01: pan/tilt stop' }).waitFor({ timeout: WAIT_MS });
  await page.screenshot({ path: path.join(ARTIFACTS, 'panel-after-release.png'), fullPage: true });
  await context.close();
});

test('releasing another input does not end a hold; blur ends it', async () => {
  const { context, page } = await openPanel();
  const from = line.frames.length;
  await holdPad(page, 0.8, 0);
  const pan = await line.waitForFrame(PAN_RIGHT_1, from);
  await page.keyboard.down('ArrowUp');
  await line.waitForFrame(frameOf('01', '9028B[1-9A-F][1-9A-F]'), from);  // right and up
  const upAt = line.frames.length;
  await page.keyboard.up('ArrowUp');
  const back = await line.waitForFrame(frameOf('01', '9028[0-9A-F]{3}'), upAt);
  assert.equal(back.bytes, pan.bytes, 'the pad still holds its pan');

  const blurAt = line.frames.length;
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await line.waitForFrame(STOP_1, blurAt);
  await page.mouse.up();
  await context.close();
});

test('a page closed while holding leaves no camera moving', async () => {
  const { context, page } = await openPanel();
  const from = line.frames.length;
  await holdPad(page, -0.5, 0.5);
  await line.waitForFrame(frameOf('01', '90289[1-9A-F][1-9A-F]'), from);  // left and up
  const closed = process.hrtime.bigint();
  await page.close();
  const stop = await line.waitForFrame(STOP_1, from, LEASE_MS * 2);
  figures.closeToStopFrameMs = Number(stop.at - closed) / 1e6;
  assert.ok(figures.closeToStopFrameMs < LEASE_MS * 1.5, `the stop came within the lease (${figures.closeToStopFrameMs} ms)`);
  await context.close();
});

test('when the page goes silent the server stops the camera, and the page says so', async () => {
  const { context, page } = await openPanel();
  const from = line.frames.length;
  await holdPad(page, 0.8, 0);
  await line.waitForFrame(PAN_RIGHT_1, from);
  const silent = process.hrtime.bigint();
  await context.setOffline(true);
  const stop = await line.waitForFrame(STOP_1, from, LEASE_MS * 3);
  figures.silenceToServerStopMs = Number(stop.at - silent) / 1e6;
  assert.ok(figures.silenceToServerStopMs >= LEASE_MS * 0.5, 'the stop came from the lease, not the page');
  await context.setOffline(false);
  await page.waitForSelector('#notice:not([hidden])', { timeout: WAIT_MS });
  assert.match(await page.locator('#notice').textContent(), /stopped camera 1/);
  await page.mouse.up();
  await context.close();
});

test('grid buttons, presets, the second camera, stop all and the live log', async () => {
  const { context, page } = await openPanel();
  assert.equal(await page.locator('#button-grid button').count(), 7);
  const from = line.frames.length;
  await page.locator('#button-grid button[data-id="OK"]').click();
  await line.waitForFrame(frameOf('01', '002194A'), from);
  await page.fill('#preset-number', '5');
  await page.locator('#preset-commands button[data-code="102"]').click();
  await line.waitForFrame(frameOf('01', '9030005'), from);
  await page.locator('#preset-commands button[data-code="103"]').click();
  await line.waitForFrame(frameOf('01', '9030069'), from);
  await page.selectOption('#camera', '4');
  await page.locator('#button-grid button[data-id="NORTH"]').click();
  await line.waitForFrame(frameOf('04', '0021942'), from);
  for (const shown of ['camera 01: button OK', 'camera 01: preset 5 + 100', 'camera 04: button NORTH'])
    await page.locator('#frames li', { hasText: shown }).first().waitFor({ timeout: WAIT_MS });

  await page.keyboard.down('ArrowLeft');
  await line.waitForFrame(frameOf('04', '90288[1-9A-F]0'), from);
  const stopAt = line.frames.length;
  await page.locator('#stop-all').click();
  await line.waitForFrame(frameOf('04', '9028100'), stopAt);
  await page.keyboard.up('ArrowLeft');
  await page.locator('#frames li', { hasText: 'camera 04: pan/tilt stop' }).waitFor({ timeout: WAIT_MS });
  await page.screenshot({ path: path.join(ARTIFACTS, 'panel.png'), fullPage: true });
  await context.close();
});

test('SIGTERM while a page holds: the stop reaches the line, exit 130, the page shows kvhost gone', async () => {
  const { context, page } = await openPanel();
  const from = line.frames.length;
  await holdPad(page, 0.8, 0);
  await line.waitForFrame(PAN_RIGHT_1, from);
  line.tool.kill('SIGTERM');
  await line.waitForFrame(STOP_1, from);
  assert.deepEqual(await line.exited, { code: 130, signal: null });
  assert.ok(line.log.some((l) => l.endsWith('camera 01: pan/tilt stop  (stop on exit)')), line.log.join('\n'));
  await page.waitForFunction(() => /cannot be reached/.test(document.getElementById('banner').textContent),
    null, { timeout: WAIT_MS });
  await page.mouse.up();
  await context.close();
});
