// The panel in headless Chromium against the real tool, `kvhost --pty serve`,
// with this test listening on the pty's far end: what a page does arrives
// there as the camera's frames. The token's transport, holds and releases
// (pointer, keys, gamepad, a slow link), the dead-man lease, takeovers,
// banners and notices, buttons, presets, the live log and the load bar, and
// the end of the run.
//   KVHOST=path KVHOST_MODULE=path CHROMIUM=/usr/bin/chromium KVHOST_ARTIFACTS=dir node panel.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import os from 'node:os';
import tty from 'node:tty';
import { Worker } from 'node:worker_threads';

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
const PAN_LEFT_1 = frameOf('01', '90288[1-9A-F]0');
const STOP_1 = frameOf('01', '9028100');
const ZOOM_IN_1 = frameOf('01', '9023000');
const ZOOM_OUT_1 = frameOf('01', '9027000');
const ZOOM_STOP_1 = frameOf('01', '9028000');
const OK_1 = frameOf('01', '002194A');
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1100, height: 900 } };

// A pty this test makes (python's pty module) and kvhost opens as its port,
// relayed to standard output, so that the test can pull the line away as an
// adapter pulled out would: it closes both ends when its input closes.
const PTY_HELPER = `
import os, pty, select
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while True:
    ready, _, _ = select.select([master, 0], [], [])
    if 0 in ready and not os.read(0, 1):
        break
    if master in ready:
        try:
            data = os.read(master, 4096)
        except OSError:
            break
        os.write(1, data)
os.close(master)
os.close(slave)
`;

// kvhost serve on a pty: the far end read here, each frame with the time it
// came; the tool's log of what it sent (its standard output).
class ServedLine {
  constructor() {
    this.frames = [];
    this.log = [];
    this.waiters = [];
    this.pending = '';
  }

  // listen: where it listens; options: more of serve's options; cameras:
  // their addresses; page: which printed address to open (its first by default).
  static async start({ pulledOut = false, listen = '127.0.0.1:0', options = [], cameras = [1, 4], page = () => true } = {}) {
    const line = new ServedLine();
    Object.assign(line, { listenAt: listen, options, cameras, choosePage: page });
    let portArgs = ['--pty'];
    if (pulledOut) {
      line.helper = spawn('python3', ['-c', PTY_HELPER], { stdio: ['pipe', 'pipe', 'inherit'] });
      const name = await new Promise((resolve, reject) => {
        line.helper.once('error', reject);
        const lines = readline.createInterface({ input: line.helper.stdout });
        lines.once('line', (first) => {
          lines.close();
          line.helper.stdout.on('data', (chunk) => line.feed(chunk)).resume();  // readline paused it
          resolve(first);
        });
      });
      portArgs = ['--port', name];
    }
    line.run(portArgs);
    line.url = await line.address;
    line.token = line.url.split('#token=')[1];
    return line;
  }

  // The same tool again, on the port it had: as a user restarts kvhost.
  async restart() {
    this.tool.kill('SIGTERM');
    await this.exited;
    this.far?.destroy();
    this.listenAt = `127.0.0.1:${new URL(this.url).port}`;
    this.run(['--pty']);
    this.url = await this.address;
    this.token = this.url.split('#token=')[1];
  }

  run(portArgs) {
    const cameras = this.cameras.flatMap((address) => ['--address', String(address)]);
    this.tool = spawn(process.env.KVHOST, ['--module', process.env.KVHOST_MODULE, ...portArgs, ...cameras,
      'serve', '--listen', this.listenAt, ...this.options], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.errors = '';
    this.tool.stderr.on('data', (chunk) => { this.errors += chunk; });
    this.exited = new Promise((resolve) => this.tool.once('exit', (code, signal) => resolve({ code, signal })));
    this.address = new Promise((resolve, reject) => {
      this.tool.once('error', reject);
      this.exited.then(({ code }) => reject(new Error(`kvhost serve ended (${code}): ${this.errors}`)));
      readline.createInterface({ input: this.tool.stdout }).on('line', (line) => {
        if (line.startsWith('pty: ')) this.listen(line.slice('pty: '.length));
        else if (line.startsWith('panel: ') && this.choosePage(line.slice('panel: '.length)))
          resolve(line.slice('panel: '.length));
        else this.log.push(line);
      });
    });
  }

  listen(name) {
    const far = new tty.ReadStream(fs.openSync(name, fs.constants.O_RDWR | fs.constants.O_NOCTTY));
    far.on('data', (chunk) => this.feed(chunk));
    far.on('error', () => {});
    this.far = far;
  }

  feed(chunk) {
    const at = process.hrtime.bigint();
    this.pending += chunk.toString('latin1');
    for (let end = this.pending.indexOf('\x03'); end >= 0; end = this.pending.indexOf('\x03')) {
      this.frames.push({ bytes: this.pending.slice(0, end + 1), at });
      this.pending = this.pending.slice(end + 1);
    }
    this.waiters = this.waiters.filter((waiter) => !waiter());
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

  since(from) { return this.frames.slice(from).map((f) => f.bytes); }

  // A request as a page of this panel makes it.
  post(pathName, body) {
    return fetch(new URL(pathName, this.url), {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Kvhost-Token': this.token },
      body: JSON.stringify(body),
    });
  }

  // The camera set moving by this test, as another page would.
  async moveCamera(address, from = this.frames.length) {
    assert.equal((await this.post('/api/move', { address, pan: 3000, tilt: 0, zoom: 0 })).status, 200);
    await this.waitForFrame(frameOf(String(address).padStart(2, '0'), '9028C[1-9A-F]0'), from);
  }

  end() {
    if (this.tool?.exitCode === null) this.tool.kill('SIGKILL');
    this.far?.destroy();
    this.helper?.kill();
  }
}

let line;
let browser;
const lines = [];
const figures = {};

before(async () => {
  assert.ok(process.env.KVHOST, 'KVHOST names the kvhost binary');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  line = await ServedLine.start();
  lines.push(line);
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: asRoot ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  await browser?.close();
  for (const served of lines) served.end();
  fs.writeFileSync(path.join(ARTIFACTS, 'figures.json'), `${JSON.stringify(figures, null, 2)}\n`);
});

// A page opened from the printed address; what it logs as an error is kept.
async function openPanel({ size = DESKTOP, on = line, gamepad = false, ready = true, before = null } = {}) {
  const context = await browser.newContext(size);
  if (gamepad) {
    await context.addInitScript(() => {
      window.fakePads = [];
      Navigator.prototype.getGamepads = () => window.fakePads.slice();
    });
  }
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (message) => { if (message.type() === 'error') page.errors.push(message.text()); });
  page.on('pageerror', (error) => page.errors.push(String(error)));
  if (before) await before(page);
  await page.goto(on.url);
  if (ready) await page.waitForSelector('body[data-ready="true"]');
  return { context, page };
}

// A press of STOP ALL as a finger makes it: down on the button, then
// perhaps a slide off it before letting go.
// Gives the time of the press.
async function pressStopAll(page, slide = 0) {
  const box = await page.locator('#stop-all').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const pressed = process.hrtime.bigint();
  await page.mouse.down();
  if (slide) await page.mouse.move(box.x + box.width / 2 - slide, box.y + box.height / 2 + slide, { steps: 4 });
  await page.mouse.up();
  return pressed;
}

// What the page asked kvhost for, from now on.
function requestsOf(page) {
  const seen = [];
  page.on('request', (request) => seen.push(new URL(request.url()).pathname));
  return seen;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const msSince = (start) => Number(process.hrtime.bigint() - start) / 1e6;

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
const text = (page, selector) => page.locator(selector).textContent();
const waitForText = (page, selector, pattern, timeout = WAIT_MS) => page.waitForFunction(
  ([s, source]) => new RegExp(source).test(document.querySelector(s).textContent), [selector, pattern.source],
  { timeout });

test('the page holds no secret: without the token it is served but drives nothing', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const from = line.frames.length;
  const response = await page.goto(line.url.split('#')[0]);
  assert.equal(response.status(), 200);
  assert.doesNotMatch(await response.text(), new RegExp(line.token));
  await waitForText(page, '#banner', /no access token/);
  const api = await page.request.post(new URL('/api/move', line.url).href,
    { data: { address: 1, pan: 3000, tilt: 0, zoom: 0 } });
  assert.equal(api.status(), 403);
  await sleep(100);
  assert.equal(line.frames.length, from, 'nothing reached the line');
  await context.close();
});

test('the token stays in the page: not in the address, the history, a cookie or another port', async () => {
  const { context, page } = await openPanel();
  assert.doesNotMatch(page.url(), /token/, 'the address bar');
  const cdp = await context.newCDPSession(page);
  const { entries } = await cdp.send('Page.getNavigationHistory');
  assert.ok(entries.every((entry) => !entry.url.includes(line.token)), JSON.stringify(entries));
  assert.deepEqual(await context.cookies(), []);
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.locator('#banner').isHidden(), true, 'a reload keeps the token of this tab');

  // A server on another loopback port, visited in the same browser, gets
  // nothing and cannot drive from its page.
  const panelOrigin = new URL(line.url).origin;
  const seen = [];
  const other = http.createServer((request, response) => {
    seen.push({ url: request.url, headers: request.headers });
    if (request.url !== '/') return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(`<!doctype html><img src="/pixel.png">
      <img src="${panelOrigin}/icon.svg"><script>
      const move = JSON.stringify({ address: 1, pan: 3000, tilt: 0, zoom: 0 });
      Promise.allSettled([
        fetch('${panelOrigin}/api/move', { method: 'POST', mode: 'no-cors', credentials: 'include',
          headers: { 'Content-Type': 'text/plain' }, body: move }),
        fetch('${panelOrigin}/api/move', { method: 'POST', credentials: 'include',
          headers: { 'Content-Type': 'application/json' }, body: move }),
      ]).then(() => { document.title = 'tried'; });
      </script>`);
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  const from = line.frames.length;
  const visit = await context.newPage();
  await visit.goto(`http://127.0.0.1:${other.address().port}/`);
  await visit.waitForFunction(() => document.title === 'tried');
  await sleep(200);
  other.close();
  assert.ok(seen.length >= 2, 'the page and its image were asked for');
  assert.doesNotMatch(JSON.stringify(seen), new RegExp(line.token));
  assert.deepEqual(line.since(from), [], 'nothing reached the line');
  await context.close();
});

test('holding the pad right pans, refreshed, as the page and the load bar say; letting go stops at once', async () => {
  const { context, page } = await openPanel();
  assert.deepEqual(page.errors, [], 'no console errors on load');
  const from = line.frames.length;
  const logFrom = line.log.length;
  await holdPad(page, 0.8, 0);
  const pan = await line.waitForFrame(PAN_RIGHT_1, from);
  const step = parseInt(pan.bytes[pan.bytes.length - 3], 16);
  assert.equal(await text(page, '#motion'), `camera 1: pan right step ${step} of 15`);
  // Past the lease: the heartbeats keep the motion, the timer refreshes it.
  await sleep(LEASE_MS + 200);
  const held = line.frames.slice(from);
  assert.ok(held.length >= 2, `the pan and its refreshes: ${held.length} frames`);
  assert.ok(held.every((f) => f.bytes === pan.bytes), 'only the pan while held');
  const sent = line.log.slice(logFrom).filter((l) => l.includes('pan right'));
  assert.equal(sent.filter((l) => !l.endsWith('(refresh)')).length, 1, `one move from the page:\n${sent.join('\n')}`);
  assert.equal(await text(page, '#load-text'),
    'line 9600,8N1: 1 camera moving needs 2 frames/s, 9600 baud carries 53; each is refreshed every 0.5 s');

  const stopFrom = line.frames.length;
  const released = process.hrtime.bigint();
  await page.mouse.up();
  const stop = await line.waitForFrame(STOP_1, stopFrom);
  figures.releaseToStopFrameMs = Number(stop.at - released) / 1e6;
  console.log(`release on the page -> stop frame at the pty: ${figures.releaseToStopFrameMs.toFixed(1)} ms`);
  assert.equal(await text(page, '#motion'), 'camera 1: at rest');
  await page.locator('#frames li', { hasText: 'camera 01: pan/tilt stop' }).waitFor({ timeout: WAIT_MS });
  await waitForText(page, '#load-text', /no camera moving; 9600 baud carries 53 frames\/s/);
  await context.close();
});

test('releasing another input does not end a hold; a zoom waits while the pad pans; blur ends it', async () => {
  const { context, page } = await openPanel();
  const from = line.frames.length;
  await holdPad(page, 0.8, 0);
  const pan = await line.waitForFrame(PAN_RIGHT_1, from);
  await page.keyboard.down('ArrowUp');
  const rightAndUp = await line.waitForFrame(frameOf('01', '9028B[1-9A-F][1-9A-F]'), from);
  const upAt = line.frames.indexOf(rightAndUp) + 1;
  await page.keyboard.up('ArrowUp');
  // The next motion the camera is told, past the timer's refreshes of right and up until the release is in.
  const upData = rightAndUp.bytes.slice('\x02AD01;GC7:'.length, -1);
  const back = await line.waitForFrame(frameOf('01', `(?!${upData})9028[0-9A-F]{3}`), upAt);
  assert.equal(back.bytes, pan.bytes, 'the pad still holds its pan');

  // The module sends no zoom while pan or tilt moves, and the page says so.
  const zoomAt = line.frames.length;
  await page.keyboard.down('+');
  await waitForText(page, '#motion', /pan right step \d+ of 15, zoom in held back while pan and tilt move/);
  await sleep(INTERVAL_MS + 100);
  assert.ok(line.since(zoomAt).every((bytes) => bytes === pan.bytes), line.since(zoomAt).join(' '));
  await page.keyboard.up('+');

  const blurAt = line.frames.length;
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await line.waitForFrame(STOP_1, blurAt);
  await page.mouse.up();
  // Back from the blur, whose keyup never came: the first press drives.
  const pressAt = line.frames.length;
  const key = (type) => page.evaluate((t) => document.dispatchEvent(
    new KeyboardEvent(t, { key: 'ArrowUp', code: 'ArrowUp', bubbles: true })), type);
  await key('keydown');
  await line.waitForFrame(frameOf('01', '9028A0[1-9A-F]'), pressAt);
  await key('keyup');
  await line.waitForFrame(STOP_1, pressAt);
  await context.close();
});

test('over a slow link, release and press again at once: the camera moves until the last release', async () => {
  const { context, page } = await openPanel();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 300, downloadThroughput: -1, uploadThroughput: -1 });
  const from = line.frames.length;
  await page.mouse.move(...(await padPoint(page, 0.8, 0)));
  // Released and pressed again while the move is on its way: the press, the newest, replaces the release's stop.
  await page.mouse.down();
  await sleep(40);
  await page.mouse.up();
  await sleep(40);
  await page.mouse.down();
  await page.waitForFunction(() => !panel.inFlight && !panel.pending);
  await line.waitForFrame(PAN_RIGHT_1, from);
  assert.ok(!line.since(from).some((bytes) => STOP_1.test(bytes)), `no stop while held: ${line.since(from).join(' ')}`);
  await sleep(400);  // the move's answer is back: the release's stop goes at once
  await page.mouse.up();
  await sleep(40);
  await page.mouse.down();
  const stopped = line.frames.indexOf(await line.waitForFrame(STOP_1, from));
  const again = line.frames.indexOf(await line.waitForFrame(PAN_RIGHT_1, stopped));
  // A heartbeat that left between the stop and the new move hears "not leased"; it must not end the hold.
  await sleep(LEASE_MS + 600);
  const held = line.since(again + 1);
  assert.ok(held.length >= 2 && held.every((bytes) => PAN_RIGHT_1.test(bytes)), `refreshed, no stop: ${held.join(' ')}`);
  assert.match(await text(page, '#motion'), /pan right/);
  const releaseAt = line.frames.length;
  await page.mouse.up();
  await line.waitForFrame(STOP_1, releaseAt);
  await context.close();
});

test('a page closed while holding leaves no camera moving', async () => {
  // Closed once the move's answer is back, and while it is still on its way
  // (held here), when the page's stop would wait behind it.
  for (const answerHeld of [false, true]) {
    const { context, page } = await openPanel();
    let letAnswerGo = () => {};
    if (answerHeld) {
      const closing = new Promise((resolve) => { letAnswerGo = resolve; });
      let moves = 0;
      await context.route('**/api/move', async (route) => {
        if (++moves > 1) return route.continue();
        const response = await route.fetch();
        await closing;
        await route.fulfill({ response }).catch(() => {});
      });
    }
    const from = line.frames.length;
    await holdPad(page, -0.5, 0.5);
    await line.waitForFrame(frameOf('01', '90289[1-9A-F][1-9A-F]'), from);  // left and up
    const closed = process.hrtime.bigint();
    await page.close();
    letAnswerGo();
    const stop = await line.waitForFrame(STOP_1, from, LEASE_MS * 2);
    const ms = Number(stop.at - closed) / 1e6;
    if (!answerHeld) figures.closeToStopFrameMs = ms;
    // The page's own release, not the server's lease a heartbeat later.
    assert.ok(ms < LEASE_MS / 4, `the page sent the stop as it closed (${ms} ms, the move's answer held: ${answerHeld})`);
    await context.close();
  }
});

test('banners say what is true: a network drop and its recovery', async () => {
  for (const { what, dropMs, holding } of [
    { what: 'a short drop while idle', dropMs: 500, holding: false },
    { what: 'a drop past the lease while holding', dropMs: LEASE_MS + 500, holding: true },
  ]) {
    const { context, page } = await openPanel();
    const from = line.frames.length;
    if (holding) {
      await holdPad(page, 0.8, 0);
      await line.waitForFrame(PAN_RIGHT_1, from);
    }
    const silent = process.hrtime.bigint();
    await context.setOffline(true);
    if (!holding) await page.locator('#button-grid button[data-id="OK"]').click();
    await waitForText(page, '#banner', /cannot be reached.*may still be moving/);
    assert.match(await text(page, '#motion'), /motion unknown/, what);
    if (holding) {
      const stop = await line.waitForFrame(STOP_1, from, LEASE_MS * 3);
      figures.silenceToServerStopMs = Number(stop.at - silent) / 1e6;
      assert.ok(figures.silenceToServerStopMs >= LEASE_MS * 0.5, 'the stop came from the lease, not the page');
    } else {
      await sleep(dropMs);
    }
    await context.setOffline(false);
    await page.waitForSelector('#banner[hidden]', { state: 'attached', timeout: WAIT_MS });
    await page.mouse.up();
    const again = line.frames.length;
    await holdPad(page, -0.8, 0);
    await line.waitForFrame(PAN_LEFT_1, again);
    await page.mouse.up();
    await line.waitForFrame(STOP_1, again);
    await context.close();
  }
});

test('a takeover is named as such, and the page that lost the camera sends no stop', async () => {
  const first = await openPanel();
  const second = await openPanel();
  const from = line.frames.length;
  await holdPad(first.page, 0.8, 0);
  await line.waitForFrame(PAN_RIGHT_1, from);
  await holdPad(second.page, -0.8, 0);
  await line.waitForFrame(PAN_LEFT_1, from);
  await waitForText(first.page, '#notice', /Camera 1 was taken over by another page/);
  await waitForText(first.page, '#motion', /^camera 1: driven elsewhere: pan left step \d+ of 15$/);
  assert.equal(await first.page.locator('#cameras button[data-address="1"] .state').textContent(), 'driven elsewhere');
  const upAt = line.frames.length;
  await first.page.mouse.up();
  await sleep(300);
  assert.ok(!line.since(upAt).some((bytes) => STOP_1.test(bytes)), 'the second page still drives');
  await second.page.mouse.up();
  await line.waitForFrame(STOP_1, upAt);
  await first.context.close();
  await second.context.close();
});

test('a failed line: the page says the camera may still be moving and shows no motion', async () => {
  const failing = await ServedLine.start({ pulledOut: true });
  lines.push(failing);
  const { context, page } = await openPanel({ on: failing });
  await holdPad(page, 0.8, 0);
  await failing.waitForFrame(PAN_RIGHT_1);
  failing.helper.stdin.end();  // the adapter pulled out: the next refresh cannot be written
  await waitForText(page, '#banner', /line to the cameras has failed.*may still be moving/);
  assert.match(await text(page, '#motion'), /motion unknown/);
  assert.equal(await page.locator('#pad.held').count(), 0);
  assert.equal((await failing.exited).code, 1);
  await page.mouse.up();
  await context.close();
});

test('keys: arrows pan and tilt also from the camera list, + - and Page Up/Down zoom, Space stops everywhere', async () => {
  const { context, page } = await openPanel();
  await page.locator('#pad').focus();
  for (const { key, frame } of [
    { key: '+', frame: ZOOM_IN_1 }, { key: 'PageUp', frame: ZOOM_IN_1 },
    { key: '-', frame: ZOOM_OUT_1 }, { key: 'PageDown', frame: ZOOM_OUT_1 },
  ]) {
    const from = line.frames.length;
    await page.keyboard.down(key);
    await line.waitForFrame(frame, from);
    await page.keyboard.up(key);
    await line.waitForFrame(ZOOM_STOP_1, from);
  }

  await page.locator('#cameras button[data-address="1"]').focus();
  let from = line.frames.length;
  await page.keyboard.down('ArrowDown');
  await line.waitForFrame(frameOf('01', '9028E0[1-9A-F]'), from);
  await page.keyboard.up('ArrowDown');
  await line.waitForFrame(STOP_1, from);
  assert.equal(await page.locator('#cameras button[aria-pressed="true"]').getAttribute('data-address'), '1');

  for (const focused of ['#button-grid button[data-id="OK"]', '#preset-number', '#stop-all', '#pad']) {
    from = line.frames.length;
    await page.locator('#pad').focus();
    await page.keyboard.down('ArrowRight');
    await line.waitForFrame(PAN_RIGHT_1, from);
    await page.locator(focused).focus();
    await page.keyboard.press(' ');
    await line.waitForFrame(STOP_1, from);
    await page.keyboard.up('ArrowRight');
    await sleep(100);
    assert.ok(!line.since(from).some((bytes) => OK_1.test(bytes)), `Space on ${focused} pressed no button`);
  }
  from = line.frames.length;
  await page.locator('#button-grid button[data-id="OK"]').focus();
  await page.keyboard.press('Enter');
  await line.waitForFrame(OK_1, from);
  await context.close();
});

test('Tab follows the screen and every control has a name a screen reader says', async () => {
  const { context, page } = await openPanel();
  const names = [];
  for (let i = 0; i < 13; ++i) {
    await page.keyboard.press('Tab');
    names.push(await page.evaluate(() => {
      const element = document.activeElement;
      return element.getAttribute('aria-label') || element.textContent.trim();
    }));
  }
  assert.match(names[0], /^camera 1 (at rest|moving|unknown)$/);
  assert.match(names[1], /^camera 4 (at rest|moving|unknown)$/);
  assert.equal(names[2], 'STOP ALL');
  assert.match(names[3], /^pan and tilt pad/);
  assert.deepEqual(names.slice(4, 13), ['Zoom in', 'Zoom out', 'Open/close menu', 'North', 'Open special menu',
    'West', 'OK', 'East', 'South']);
  await context.close();
});

test('another camera\'s lease stop is a notice: it moves no control and ends no hold, on a phone and a desktop', async () => {
  const pages = [await openPanel({ size: PHONE }), await openPanel({ size: DESKTOP })];
  const controls = ['#pad', '#zoom-in', '#stop-all', '#button-grid button[data-id="OK"]'];
  const boxes = (page) => Promise.all(controls.map((selector) => page.locator(selector).boundingBox()));
  const before = await Promise.all(pages.map(({ page }) => boxes(page)));
  const desktop = pages[1].page;
  const from = line.frames.length;
  await desktop.keyboard.down('ArrowRight');
  await line.waitForFrame(PAN_RIGHT_1, from);
  // Camera 4 moved by someone who then goes silent: every page hears of its stop.
  assert.equal((await line.post('/api/move', { address: 4, pan: 3000, tilt: 0, zoom: 0 })).status, 200);
  for (const { page } of pages) await waitForText(page, '#notice', /stopped camera 4/, LEASE_MS * 3);
  const afterwards = await Promise.all(pages.map(({ page }) => boxes(page)));
  assert.deepEqual(afterwards, before);
  assert.match(await text(desktop, '#motion'), /camera 1: pan right/);
  const releaseAt = line.frames.length;
  await desktop.keyboard.up('ArrowRight');
  await line.waitForFrame(STOP_1, releaseAt);
  assert.ok(!line.frames.slice(from, releaseAt).some((f) => STOP_1.test(f.bytes)), 'camera 1 kept moving');
  await pages[0].page.screenshot({ path: path.join(ARTIFACTS, 'panel-phone.png'), fullPage: true });
  for (const { context } of pages) await context.close();
});

test('a gamepad drives the pad: deflect, release, its stop button, disconnect', async () => {
  const { context, page } = await openPanel({ size: PHONE, gamepad: true });
  const setPad = (axes, stop = false) => page.evaluate(([a, s]) => {
    window.fakePads = [{ id: 'Test stick (fake)', index: 0, connected: true, mapping: '', axes: [...a, 0, 0],
      buttons: Array.from({ length: 8 }, (_, i) => ({ pressed: i === 0 && s, value: i === 0 && s ? 1 : 0 })) }];
  }, [axes, stop]);
  await setPad([0, 0]);
  await waitForText(page, '#gamepad', /Gamepad: Test stick \(fake\)/);
  let from = line.frames.length;
  await setPad([0.9, 0]);
  await line.waitForFrame(PAN_RIGHT_1, from);
  const released = process.hrtime.bigint();
  await setPad([0, 0]);
  const stop = await line.waitForFrame(STOP_1, from);
  figures.gamepadReleaseToStopFrameMs = Number(stop.at - released) / 1e6;

  from = line.frames.length;
  await setPad([0, -0.9]);
  await line.waitForFrame(frameOf('01', '9028A0[1-9A-F]'), from);  // stick up: tilt up
  await setPad([0, -0.9], true);
  await line.waitForFrame(STOP_1, from);
  const stoppedAt = line.frames.length;
  await setPad([0, -0.9]);
  await sleep(300);
  assert.deepEqual(line.since(stoppedAt), [], 'a stick still deflected after the stop button does not restart');

  await setPad([0, 0]);
  await sleep(100);  // seen centred
  from = line.frames.length;
  await setPad([-0.9, 0]);
  await line.waitForFrame(PAN_LEFT_1, from);
  await page.evaluate(() => {
    window.fakePads = [];
    window.dispatchEvent(new Event('gamepaddisconnected'));
  });
  await line.waitForFrame(STOP_1, from);
  await waitForText(page, '#gamepad', /No gamepad/);
  await context.close();
});

test('grid buttons, presets, the second camera, stop all and the live log', async () => {
  const { context, page } = await openPanel();
  assert.equal(await page.locator('#button-grid button').count(), 7);
  const from = line.frames.length;
  await page.locator('#button-grid button[data-id="OK"]').click();
  await line.waitForFrame(OK_1, from);
  await page.fill('#preset-number', '5');
  await page.locator('#preset-commands button[data-code="102"]').click();
  await line.waitForFrame(frameOf('01', '9030005'), from);
  await page.locator('#preset-commands button[data-code="103"]').click();
  await line.waitForFrame(frameOf('01', '9030069'), from);
  await page.locator('#cameras button[data-address="4"]').click();
  await page.locator('#button-grid button[data-id="NORTH"]').click();
  await line.waitForFrame(frameOf('04', '0021942'), from);
  for (const shown of ['camera 01: button OK', 'camera 01: preset 5 + 100', 'camera 04: button NORTH'])
    await page.locator('#frames li', { hasText: shown }).first().waitFor({ timeout: WAIT_MS });

  await page.keyboard.down('ArrowLeft');
  await line.waitForFrame(frameOf('04', '90288[1-9A-F]0'), from);
  await page.waitForFunction(() => /1 camera moving/.test(document.getElementById('load-text').textContent));
  await page.screenshot({ path: path.join(ARTIFACTS, 'panel.png'), fullPage: true });
  const stopAt = line.frames.length;
  await page.locator('#stop-all').click();
  await line.waitForFrame(frameOf('04', '9028100'), stopAt);
  await page.keyboard.up('ArrowLeft');
  await page.locator('#frames li', { hasText: 'camera 04: pan/tilt stop' }).last().waitFor({ timeout: WAIT_MS });
  await context.close();
});

// The crowd of crowd.mjs on a thread of its own, for the time of work.
async function withCrowd(served, kinds, work) {
  const worker = new Worker(new URL('./crowd.mjs', import.meta.url),
    { workerData: { port: Number(new URL(served.url).port), ...kinds } });
  const ask = (message) => new Promise((resolve) => {
    worker.once('message', resolve);
    worker.postMessage(message);
  });
  try {
    await sleep(300);
    return await work(ask);
  } finally {
    await ask('stop');
    await worker.terminate();
  }
}

test('a crowd of 100 sockets without the token, reconnecting at once, keeps no page out and no stop back', async () => {
  const crowded = await ServedLine.start();
  lines.push(crowded);
  await withCrowd(crowded, { idle: 50, slow: 50 }, async (ask) => {
    const before = (await ask('count')).connects;
    const started = process.hrtime.bigint();
    const pages = [];
    const loads = [];
    for (let i = 0; i < 10; ++i) {
      const opened = process.hrtime.bigint();
      pages.push(await openPanel({ on: crowded }));
      loads.push(msSince(opened));
      assert.ok(loads[i] < 3000, `page ${i + 1} was usable after ${loads[i]} ms`);
    }
    figures.crowdPageLoadMs = { median: median(loads), max: Math.max(...loads) };

    const { page } = pages[0];
    const from = crowded.frames.length;
    await holdPad(page, 0.8, 0);
    await crowded.waitForFrame(PAN_RIGHT_1, from);
    await sleep(300);
    const released = process.hrtime.bigint();
    const stopFrom = crowded.frames.length;
    await page.mouse.up();
    const stop = await crowded.waitForFrame(STOP_1, stopFrom);
    figures.crowdReleaseToStopFrameMs = Number(stop.at - released) / 1e6;

    await sleep(6000);  // every page idle
    const stops = [];
    for (const opened of pages) {
      await crowded.moveCamera(1);
      const at = crowded.frames.length;
      const pressed = await pressStopAll(opened.page);
      const stopped = await crowded.waitForFrame(STOP_1, at);
      stops.push(Number(stopped.at - pressed) / 1e6);
    }
    figures.crowdIdleStopAllMs = { median: median(stops), max: Math.max(...stops) };
    figures.crowdConnectsPerSecond = Math.round((((await ask('count')).connects - before) * 1000) / msSince(started));
    console.log(`under the crowd (${figures.crowdConnectsPerSecond} connects/s): page loads ` +
      `${JSON.stringify(figures.crowdPageLoadMs)} ms, release -> stop ${figures.crowdReleaseToStopFrameMs.toFixed(1)} ms, ` +
      `STOP ALL after 6 s idle -> stop ${JSON.stringify(figures.crowdIdleStopAllMs)} ms`);
    assert.ok(stops.every((ms) => ms < 100), `STOP ALL to the stop frame: ${stops.join(', ')} ms`);
    for (const opened of pages) await opened.context.close();
  });
});

test('a stop is always tried: while kvhost counts as unreachable, after a failed first load, from a 17th page', async () => {
  // kvhost unreachable as far as the page knows: its stream broke and its probes fail.
  const { context, page } = await openPanel();
  await context.setOffline(true);
  await page.locator('#button-grid button[data-id="OK"]').click();
  await waitForText(page, '#banner', /cannot be reached/);
  await page.route('**/api/panel', (route) => route.abort());
  await page.route('**/api/events', (route) => route.abort());
  await context.setOffline(false);
  await line.moveCamera(1);
  // As the stop goes: its answer, when it comes, rightly ends the banner.
  assert.match(await text(page, '#banner'), /cannot be reached/, 'the page still counts kvhost unreachable');
  let from = line.frames.length;
  await pressStopAll(page);
  await line.waitForFrame(STOP_1, from);
  await waitForText(page, '#notice', /STOP ALL: kvhost told every camera to stop/);
  await context.close();

  // The first load of the cameras fails: the page keeps asking, and Space stops meanwhile.
  let refusals = 0;
  const late = await openPanel({
    ready: false,
    before: (p) => p.route('**/api/panel', (route) => (++refusals <= 2 ? route.abort() : route.continue())),
  });
  await waitForText(late.page, '#banner', /has not given this page its cameras yet/);
  await line.moveCamera(1);
  from = line.frames.length;
  await late.page.keyboard.press(' ');
  await line.waitForFrame(STOP_1, from);
  await late.page.waitForSelector('body[data-ready="true"]', { timeout: WAIT_MS });
  assert.equal(await late.page.locator('#banner').isHidden(), true);
  assert.equal(await late.page.locator('#cameras button').count(), 2);
  await late.context.close();

  // Sixteen pages have their streams; the seventeenth has none, and still stops.
  const pages = [];
  for (let i = 0; i < 16; ++i) pages.push(await openPanel());
  const extra = await openPanel();
  await waitForText(extra.page, '#banner', /too many pages are open \(at most 16\).*drives and stops/);
  const asked = requestsOf(extra.page);
  await line.moveCamera(1);
  from = line.frames.length;
  for (let i = 0; i < 10; ++i) await pressStopAll(extra.page);
  await line.waitForFrame(STOP_1, from);
  await sleep(200);
  assert.equal(asked.filter((pathName) => pathName === '/api/stop').length, 10, asked.join(' '));
  for (const opened of [...pages, extra]) await opened.context.close();
});

test('STOP ALL acts on the press: a finger that slides off stops; Space held is one STOP ALL', async () => {
  const { context, page } = await openPanel({ size: PHONE });
  for (const slide of [40, 60]) {
    await line.moveCamera(1);
    const from = line.frames.length;
    await pressStopAll(page, slide);
    await line.waitForFrame(STOP_1, from);
  }
  const asked = requestsOf(page);
  await page.keyboard.down(' ');
  for (let i = 0; i < 20; ++i) await page.keyboard.down(' ');  // the key's repeats
  await page.keyboard.up(' ');
  await sleep(200);
  assert.equal(asked.filter((pathName) => pathName === '/api/stop').length, 1, asked.join(' '));
  await context.close();
});

test('another page\'s STOP ALL is named as such, and each camera button says what its camera does', async () => {
  const first = await openPanel();
  const second = await openPanel();
  const state = (page, address) => page.locator(`#cameras button[data-address="${address}"] .state`).textContent();
  const from = line.frames.length;
  await holdPad(first.page, 0.8, 0);
  await line.waitForFrame(PAN_RIGHT_1, from);
  await second.page.waitForFunction(() => /driven elsewhere/.test(document.querySelector('#cameras button').textContent));
  assert.equal(await state(first.page, 1), 'moving');
  await line.moveCamera(4);
  await first.page.waitForFunction(() => /driven elsewhere/.test(document.querySelectorAll('#cameras button')[1].textContent));
  const at = line.frames.length;
  await pressStopAll(second.page);
  await line.waitForFrame(STOP_1, at);
  await waitForText(first.page, '#notice', /STOP ALL was pressed on another page/);
  assert.doesNotMatch(await text(first.page, '#notice'), /taken over/);
  for (const page of [first.page, second.page]) {
    await page.waitForFunction(() => [...document.querySelectorAll('#cameras .state')].every((s) => s.textContent === 'at rest'));
  }
  assert.equal(await text(first.page, '#motion'), 'camera 1: at rest');
  const upAt = line.frames.length;
  await first.page.mouse.up();
  await sleep(200);
  assert.deepEqual(line.since(upAt).filter((bytes) => STOP_1.test(bytes)), [], 'the page that lost its hold sent nothing');
  await first.context.close();
  await second.context.close();
});

test('kvhost restarted on the same port: one message and no more asking; with --token-file the page goes on', async () => {
  const plain = await ServedLine.start();
  const kept = await ServedLine.start({
    options: ['--token-file', path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kvhost-token-')), 'token')],
  });
  lines.push(plain, kept);
  const refused = await openPanel({ on: plain });
  const going = await openPanel({ on: kept });
  const keptToken = kept.token;
  await Promise.all([plain.restart(), kept.restart()]);
  await waitForText(refused.page, '#banner', /^kvhost was restarted: open the address it printed\.$/, WAIT_MS * 2);
  const asked = requestsOf(refused.page);
  await sleep(2500);
  assert.deepEqual(asked, [], 'the page went on asking with the old token');
  assert.equal(await text(refused.page, '#banner'), 'kvhost was restarted: open the address it printed.');

  assert.equal(kept.token, keptToken, 'the same token after the restart');
  await going.page.waitForSelector('#banner[hidden]', { state: 'attached', timeout: WAIT_MS * 2 });
  const from = kept.frames.length;
  await holdPad(going.page, 0.8, 0);
  await kept.waitForFrame(PAN_RIGHT_1, from);
  await going.page.mouse.up();
  await kept.waitForFrame(STOP_1, from);
  await refused.context.close();
  await going.context.close();
  plain.end();
  kept.end();
});

test('thirty cameras fit a phone and a desktop: one row of cameras, STOP ALL, the motion and a full line in view', async () => {
  const cameras = Array.from({ length: 30 }, (_, i) => i + 1);
  const many = await ServedLine.start({ cameras });
  lines.push(many);
  const views = [{ name: 'phone', size: PHONE, keyboard: false }, { name: 'desktop', size: { viewport: { width: 1280, height: 800 } }, keyboard: true }];
  const opened = [];
  for (const view of views) opened.push({ ...view, ...(await openPanel({ on: many, size: view.size })) });
  for (const address of cameras) {
    assert.equal((await many.post('/api/move', { address, pan: 3000, tilt: 0, zoom: 0 })).status, 200);
  }
  let beating = true;
  const beats = (async () => {
    while (beating) {
      for (const address of cameras) await many.post('/api/heartbeat', { address }).catch(() => {});
      await sleep(200);
    }
  })();
  try {
    for (const { name, page, size, keyboard } of opened) {
      const { width, height } = size.viewport;
      await page.locator('#cameras button[data-address="30"]').click();
      await page.waitForSelector('#line-state.full', { timeout: WAIT_MS * 2 });
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await sleep(100);
      const list = await page.locator('#cameras').boundingBox();
      assert.ok(list.height <= height / 4, `${name}: the camera list takes ${list.height} of ${height} px`);
      figures[`thirtyCamerasListPx_${name}`] = list.height;
      figures[`thirtyCamerasHeaderPx_${name}`] = (await page.locator('header').boundingBox()).height;
      for (const selector of ['#stop-all', '#motion', '#line-state', '#cameras button[data-address="30"]']) {
        const box = await page.locator(selector).boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= height && box.x >= 0 && box.x + box.width <= width,
          `${name}: ${selector} out of view: ${JSON.stringify(box)}`);
      }
      assert.match(await text(page, '#motion'), /^camera 30: driven elsewhere: pan right/);
      assert.equal(await page.locator('.hint').isVisible(), keyboard, `${name}: keyboard hints`);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: path.join(ARTIFACTS, `panel-30-${name}.png`) });
    }
  } finally {
    beating = false;
    await beats;
  }
  await many.post('/api/stop', {});
  for (const { context } of opened) await context.close();
  many.end();
});

test('on [::] a page opened by the machine\'s IPv6 address drives', async (t) => {
  const global = Object.values(os.networkInterfaces()).flat()
    .filter((entry) => entry.family === 'IPv6' && !entry.internal && !entry.address.startsWith('fe80'));
  if (global.length === 0) return t.skip('this machine has no IPv6 address but loopback and link-local ones');
  const six = await ServedLine.start({ listen: '[::]:0', page: (url) => url.startsWith(`http://[${global[0].address}]:`) });
  lines.push(six);
  const { context, page } = await openPanel({ on: six });
  const from = six.frames.length;
  await holdPad(page, 0.8, 0);
  await six.waitForFrame(PAN_RIGHT_1, from);
  await page.mouse.up();
  await six.waitForFrame(STOP_1, from);
  await context.close();
  six.end();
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
  await waitForText(page, '#banner', /cannot be reached/);
  assert.match(await text(page, '#motion'), /motion unknown/);
  await page.mouse.up();
  await context.close();
});
