'use strict';
// The camera panel. Motion is sent only when it changes, one request at a
// time with the newest waiting (so a release never queues behind moves),
// and while it is held a heartbeat tells the server the page is still here;
// without it the server stops the camera by itself.

const DEAD_ZONE = 0.12;  // of the pad's radius: the centre stands still
const KEY_LEVEL = 8;     // speed level of the arrow keys, of 0..LEVELS-1
const LEVELS = 16;
const MAX_LOG_LINES = 200;
const ARROWS = { ArrowRight: ['pan', 1], ArrowLeft: ['pan', -1], ArrowUp: ['tilt', 1], ArrowDown: ['tilt', -1] };
const ICON_GLYPHS = { Menu: '\u2630', OK: '\u2713', AR1N: '\u25B2', AR1S: '\u25BC', AR1W: '\u25C0', AR1E: '\u25B6' };

const $ = (id) => document.getElementById(id);

const panel = {
  facts: null,
  address: null,
  holds: new Map(),  // input ('pointer:N', 'key:ArrowLeft') -> { order, element?, pan?, tilt?, zoom? }
  nextOrder: 0,
  requested: { address: null, pan: 0, tilt: 0, zoom: 0 },
  inFlight: false,
  pending: null,
  heartbeat: null,
  lineFailed: '',
  serverGone: false,
};

function speedForLevel(level) {
  const { speedMin, speedMax } = panel.facts;
  return Math.round(speedMin * Math.pow(speedMax / speedMin, level / (LEVELS - 1)));
}

// Distance from the centre, -1..1 on one axis, as a signed speed on the module's scale.
function axisSpeed(offset) {
  const distance = Math.min(1, Math.abs(offset));
  if (distance < DEAD_ZONE) return 0;
  const level = Math.round(((distance - DEAD_ZONE) / (1 - DEAD_ZONE)) * (LEVELS - 1));
  return Math.sign(offset) * speedForLevel(level);
}

function padMotion(event) {
  const box = $('pad').getBoundingClientRect();
  const x = (event.clientX - (box.left + box.width / 2)) / (box.width / 2);
  const y = ((box.top + box.height / 2) - event.clientY) / (box.height / 2);
  const knob = $('knob');
  knob.style.left = `${50 + Math.max(-1, Math.min(1, x)) * 50}%`;
  knob.style.top = `${50 - Math.max(-1, Math.min(1, y)) * 50}%`;
  return { pan: axisSpeed(x), tilt: axisSpeed(y) };
}

// Later holds win on the axes they drive; the others keep theirs.
function wantedMotion() {
  const motion = { pan: 0, tilt: 0, zoom: 0 };
  const holds = [...panel.holds.values()].sort((a, b) => a.order - b.order);
  for (const hold of holds) for (const axis of ['pan', 'tilt', 'zoom']) if (axis in hold) motion[axis] = hold[axis];
  return motion;
}

function isMoving(motion) { return motion.pan !== 0 || motion.tilt !== 0 || motion.zoom !== 0; }

function describe(motion) {
  if (!isMoving(motion)) return 'at rest';
  return `pan ${motion.pan}  tilt ${motion.tilt}  zoom ${motion.zoom > 0 ? 'in' : motion.zoom < 0 ? 'out' : '0'}`;
}

async function post(path, body, options = {}) {
  let response;
  try {
    response = await fetch(path, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
      credentials: 'same-origin', keepalive: options.keepalive === true,
    });
  } catch (error) {
    showServerGone(true);
    throw error;
  }
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    if (response.status === 403) showServerGone(true, 'kvhost refused the request: open the address it printed again');
    else showNotice(answer.error || `kvhost answered ${response.status}`);
    throw new Error(answer.error || String(response.status));
  }
  return answer;
}

// One state change on its way at a time; of those that come meanwhile only
// the newest waits, and it goes the moment the one on its way is answered.
function send(request) {
  panel.inFlight = true;
  request().catch(() => {}).finally(() => {
    panel.inFlight = false;
    if (panel.pending) {
      const next = panel.pending;
      panel.pending = null;
      send(next);
    }
  });
}

function queue(request) {
  if (panel.inFlight) panel.pending = request;
  else send(request);
}

function update() {
  const motion = { address: panel.address, ...wantedMotion() };
  const last = panel.requested;
  if (last.address === motion.address && last.pan === motion.pan && last.tilt === motion.tilt && last.zoom === motion.zoom)
    return;
  panel.requested = motion;
  queue(() => post('/api/move', motion, { keepalive: true }));
  $('motion').textContent = describe(motion);
  keepHeartbeat(isMoving(motion));
}

function keepHeartbeat(on) {
  if (on && !panel.heartbeat) {
    panel.heartbeat = setInterval(() => {
      if (!isMoving(panel.requested)) return;
      const address = panel.requested.address;
      post('/api/heartbeat', { address }).then((answer) => {
        if (answer.leased === false && isMoving(panel.requested) && panel.requested.address === address)
          serverStopped(`kvhost stopped camera ${address}: it heard nothing from this page for too long`);
      }).catch(() => {});
    }, panel.facts.heartbeatMs);
  } else if (!on && panel.heartbeat) {
    clearInterval(panel.heartbeat);
    panel.heartbeat = null;
  }
}

function resetVisuals() {
  $('knob').style.left = '50%';
  $('knob').style.top = '50%';
  for (const button of document.querySelectorAll('.held')) button.classList.remove('held');
}

// Ends every hold; the stop goes out unless the server has already sent it.
function releaseAll() {
  panel.holds.clear();
  resetVisuals();
  update();
}

function serverStopped(message) {
  panel.holds.clear();
  resetVisuals();
  panel.requested = { address: panel.address, pan: 0, tilt: 0, zoom: 0 };
  $('motion').textContent = 'at rest';
  keepHeartbeat(false);
  showNotice(message);
}

function hold(input, contribution) {
  panel.holds.set(input, { order: panel.nextOrder++, ...contribution });
  update();
}

function letGo(input) {
  if (!panel.holds.delete(input)) return;
  if (panel.holds.size === 0) resetVisuals();
  update();
}

function stopAll() {
  panel.holds.clear();
  resetVisuals();
  panel.requested = { address: panel.address, pan: 0, tilt: 0, zoom: 0 };
  $('motion').textContent = 'at rest';
  keepHeartbeat(false);
  // Sent at once, and again after a move still on its way, so that nothing overtakes it.
  const stop = () => post('/api/stop', {}, { keepalive: true });
  panel.pending = panel.inFlight ? stop : null;
  stop().catch(() => {});
}

function showBanner() {
  const banner = $('banner');
  const messages = [];
  if (panel.serverGone) {
    messages.push(typeof panel.serverGone === 'string' ? panel.serverGone
      : 'kvhost cannot be reached: the page drives nothing until it is back (kvhost stops a moving camera within a second)');
  }
  if (panel.lineFailed) messages.push(`The line to the cameras has failed: ${panel.lineFailed}`);
  banner.textContent = messages.join(' \u2014 ');
  banner.hidden = messages.length === 0;
}

function showServerGone(gone, message) {
  panel.serverGone = gone ? (message || true) : false;
  showBanner();
}

let noticeTimer = null;
function showNotice(text) {
  const notice = $('notice');
  notice.textContent = text;
  notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { notice.hidden = true; }, 8000);
}

function bindPointerHold(element, contributionOf) {
  element.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 && event.pointerType === 'mouse') return;
    event.preventDefault();
    element.setPointerCapture(event.pointerId);
    element.classList.add('held');
    hold(`pointer:${event.pointerId}`, { element, ...contributionOf(event) });
  });
  element.addEventListener('pointermove', (event) => {
    const input = `pointer:${event.pointerId}`;
    const current = panel.holds.get(input);
    if (!current || element.id !== 'pad') return;
    Object.assign(current, padMotion(event));
    update();
  });
  const end = (event) => {
    letGo(`pointer:${event.pointerId}`);
    if (![...panel.holds.values()].some((held) => held.element === element)) element.classList.remove('held');
  };
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) element.addEventListener(name, end);
  element.addEventListener('contextmenu', (event) => event.preventDefault());
}

function bindKeys() {
  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.key === ' ') {
      event.preventDefault();
      stopAll();
      return;
    }
    const arrow = ARROWS[event.key];
    if (!arrow) return;
    event.preventDefault();
    if (event.repeat || panel.holds.has(`key:${event.key}`)) return;
    const [axis, sign] = arrow;
    hold(`key:${event.key}`, { [axis]: sign * speedForLevel(KEY_LEVEL) });
  });
  document.addEventListener('keyup', (event) => { if (ARROWS[event.key]) letGo(`key:${event.key}`); });
}

function pitchOf(buttons) {
  const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));
  const pitch = buttons.reduce((p, b) => gcd(gcd(p, Math.abs(b.x)), Math.abs(b.y)), 0);
  return pitch > 0 ? pitch : 1;
}

function drawButtons(buttons) {
  const grid = $('button-grid');
  const pitch = pitchOf(buttons);
  for (const info of buttons) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.id = info.id;
    button.title = `${info.label || info.id} (icon ${info.icon})`;
    button.style.gridColumn = String(Math.floor(info.x / pitch) + 1);
    button.style.gridRow = String(Math.floor(info.y / pitch) + 1);
    const glyph = document.createElement('span');
    glyph.className = 'glyph';
    glyph.textContent = ICON_GLYPHS[info.icon] || info.icon;
    button.append(glyph);
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = info.label || info.id;
    button.append(label);
    button.addEventListener('click', () => {
      post('/api/press', { address: panel.address, button: info.id }).catch(() => {});
    });
    grid.append(button);
  }
}

function drawPresets(facts) {
  const input = $('preset-number');
  input.min = facts.presetMin;
  input.max = facts.presetMax;
  input.value = facts.presetMin;
  $('preset-range').textContent = `${facts.presetMin}\u2013${facts.presetMax}`;
  for (const command of facts.presetCommands) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = command.name;
    button.title = `command ${command.code}`;
    button.dataset.code = command.code;
    button.addEventListener('click', () => {
      const preset = Number(input.value);
      if (!Number.isInteger(preset) || preset < facts.presetMin || preset > facts.presetMax) {
        $('preset-result').textContent = `a preset is a number from ${facts.presetMin} to ${facts.presetMax}`;
        return;
      }
      post('/api/preset', { address: panel.address, code: command.code, preset })
        .then((answer) => { $('preset-result').textContent = `${command.name} ${preset}: result ${answer.result}`; })
        .catch(() => {});
    });
    $('preset-commands').append(button);
  }
}

function addLogLine(frame) {
  const item = document.createElement('li');
  const parts = [['stamp', frame.stamp], ['hex', frame.hex], ['text', frame.text], ['meaning', frame.meaning]];
  if (frame.cause) parts.push(['cause', `(${frame.cause})`]);
  for (const [name, text] of parts) {
    const span = document.createElement('span');
    span.className = name;
    span.textContent = text;
    item.append(span, '  ');
  }
  const list = $('frames');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  list.append(item);
  while (list.children.length > MAX_LOG_LINES) list.firstChild.remove();
  if (atBottom) list.scrollTop = list.scrollHeight;
}

function listen() {
  const events = new EventSource('/api/events');
  events.onopen = () => showServerGone(false);
  events.onerror = () => showServerGone(true);
  events.onmessage = (message) => {
    const event = JSON.parse(message.data);
    if (event.type === 'hello') {
      panel.lineFailed = event.lineFailed ? event.message : '';
      showBanner();
    } else if (event.type === 'frame') {
      addLogLine(event);
    } else if (event.type === 'note') {
      addLogLine({ stamp: event.stamp, hex: '', text: '', meaning: event.text });
    } else if (event.type === 'line-failed') {
      panel.lineFailed = event.message;
      showBanner();
    } else if (event.type === 'lease-stop') {
      if (event.address === panel.requested.address && isMoving(panel.requested)) serverStopped(event.message);
      else showNotice(event.message);
    } else if (event.type === 'dropped') {
      addLogLine({ stamp: '', hex: '', text: '', meaning: `(${event.count} lines not shown: this page fell behind)` });
    }
  };
}

async function start() {
  if (location.search) history.replaceState(null, '', '/');  // the cookie carries the token from here on
  const response = await fetch('/api/panel', { credentials: 'same-origin' }).catch(() => null);
  if (!response || !response.ok) {
    showServerGone(true, 'kvhost did not give the panel its cameras: open the address it printed again');
    return;
  }
  const facts = await response.json();
  panel.facts = facts;
  const select = $('camera');
  for (const address of facts.cameras) select.append(new Option(`camera ${address}`, String(address)));
  panel.address = facts.cameras[0];
  panel.requested.address = panel.address;
  select.addEventListener('change', () => {
    releaseAll();
    panel.address = Number(select.value);
    panel.requested = { address: panel.address, pan: 0, tilt: 0, zoom: 0 };
  });

  bindPointerHold($('pad'), padMotion);
  bindPointerHold($('zoom-in'), () => ({ zoom: 1 }));
  bindPointerHold($('zoom-out'), () => ({ zoom: -1 }));
  bindKeys();
  $('stop-all').addEventListener('click', stopAll);
  window.addEventListener('blur', releaseAll);
  window.addEventListener('pagehide', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  drawButtons(facts.buttons);
  drawPresets(facts);
  listen();
  document.body.dataset.ready = 'true';
}

start();
