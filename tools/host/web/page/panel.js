'use strict';
// The camera panel. Motion is sent only when it changes, one request at a
// time with the newest waiting (so a release never queues behind moves),
// and while it is held a heartbeat tells the server the page is still here;
// without it the server stops the camera by itself. A stop (STOP ALL, Space,
// a release) goes out whatever the page believes of kvhost, and is tried
// again on a new connection until the lease would have stopped the camera.
//
// The access token comes after '#' in the address kvhost printed, which the
// browser never sends; the page keeps it for its own origin (sessionStorage)
// and shows it in a header with each request. No cookie, so no other page
// of this host, whatever its port, ever gets it.

const TOKEN_HEADER = 'X-Kvhost-Token';
const PAGE_HEADER = 'X-Kvhost-Page';
const TOKEN_KEY = 'kvhost-token';
const PAD_DEAD_ZONE = 0.12;  // of the pad's radius: the centre stands still
const STICK_DEAD_ZONE = 0.15;  // of a gamepad stick's travel
// An axis joins the motion only once the pointer is this far off the other
// axis (tangent of the angle), and leaves it only below the second figure:
// a finger that wobbles while it holds pan-right does not add a tilt.
const AXIS_JOINS = Math.tan((30 * Math.PI) / 180);
const AXIS_LEAVES = Math.tan((15 * Math.PI) / 180);
const KEY_STEP = 8;  // the speed step of the arrow keys
const MAX_LOG_LINES = 200;
const RECONNECT_MS = 1000;
const STOP_RETRY_MS = 100;
const KEEP_WARM_MS = 60000;
const RESTARTED = 'kvhost was restarted: open the address it printed';
const GAMEPAD_POLL_MS = 30;
const ARROWS = { ArrowRight: ['pan', 1], ArrowLeft: ['pan', -1], ArrowUp: ['tilt', 1], ArrowDown: ['tilt', -1] };
const ZOOM_KEYS = { '+': 1, '=': 1, PageUp: 1, '-': -1, PageDown: -1 };
const ZOOM_CODES = { NumpadAdd: 1, NumpadSubtract: -1 };
const ICON_GLYPHS = { Menu: '\u2630', OK: '\u2713', AR1N: '\u25B2', AR1S: '\u25BC', AR1W: '\u25C0', AR1E: '\u25B6' };
// Gamepad: the first stick pans and tilts; button 0 (A, or a joystick's
// trigger) is STOP ALL; buttons 4 and 5 (the shoulders) or the zoom axis zoom.
const GAMEPAD_STOP = 0;
const GAMEPAD_ZOOM_OUT = 4;
const GAMEPAD_ZOOM_IN = 5;

const $ = (id) => document.getElementById(id);

const REST = { pan: 0, tilt: 0, zoom: 0 };

const panel = {
  token: '',
  pageId: '',
  facts: null,
  address: null,
  holds: new Map(),  // input ('pointer:N', 'key:Equal', 'gamepad') -> { order, element?, pan?, tilt?, zoom?, lock? }
  nextOrder: 0,
  requested: { address: null, ...REST },
  moves: 0,  // how many motion changes were queued: a heartbeat's answer counts only if none came since
  inFlight: false,
  pending: null,
  heartbeat: null,
  unreachable: false,
  refused: '',
  lineFailed: '',
  noStream: '',  // why the live frames do not come though kvhost answers
  trackLost: false,  // what the camera does is not known: kvhost or the line is gone
  keysHeld: new Set(),  // key codes held, for the keyup whose key reads differently (Shift let go first)
  cameras: new Map(),  // camera address -> what kvhost last sent it: { known, pan, tilt, zoom, page }
  lineDown: null,  // why a serial device server's link is down, while it is
  refreshes: new Map(),  // camera address -> stamp (s) of its last refresh on the line
  clockOffset: -Infinity,  // the tool's stamp minus the page's clock, for the newest frame
};

function randomHex(bytes) {
  return [...crypto.getRandomValues(new Uint8Array(bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
}

// From the address once, then from this tab's storage for this origin.
function takeToken() {
  const found = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  let token = found ? found[1] : '';
  if (found) history.replaceState(null, '', location.pathname + location.search);
  try {
    if (token) sessionStorage.setItem(TOKEN_KEY, token);
    else token = sessionStorage.getItem(TOKEN_KEY) || '';
  } catch {
    // Storage may be off; the token then lives in this page's memory only.
  }
  return token;
}

function requestHeaders(extra = {}) {
  return { [TOKEN_HEADER]: panel.token, [PAGE_HEADER]: panel.pageId, ...extra };
}

// --- motion -------------------------------------------------------------

// The step the module sends for a speed: the nearest of its speeds, the
// higher one on a tie.
function stepOf(speed) {
  const steps = panel.facts.speedSteps;
  const wanted = Math.abs(speed);
  let best = 0;
  for (let i = 1; i < steps.length; ++i)
    if (Math.abs(steps[i] - wanted) <= Math.abs(steps[best] - wanted)) best = i;
  return best;
}

function speedOfDeflection(deflection, deadZone) {
  const steps = panel.facts.speedSteps;
  const share = Math.min(1, (deflection - deadZone) / (1 - deadZone));
  return steps[Math.max(0, Math.min(steps.length - 1, Math.round(share * (steps.length - 1))))];
}

// A stick (the pad or a gamepad) at x, y (-1..1, up positive): pan and tilt
// speeds over the module's steps, with the axis lock of the last reading.
function stickMotion(x, y, deadZone, lock = { pan: false, tilt: false }) {
  const distance = Math.min(1, Math.hypot(x, y));
  if (distance < deadZone) return { pan: 0, tilt: 0, lock: { pan: false, tilt: false } };
  const ax = Math.abs(x);
  const ay = Math.abs(y);
  const major = Math.max(ax, ay);
  const pan = ax >= ay || ax >= ay * (lock.pan ? AXIS_LEAVES : AXIS_JOINS);
  const tilt = ay > ax || ay >= ax * (lock.tilt ? AXIS_LEAVES : AXIS_JOINS);
  const speed = (share) => speedOfDeflection(Math.max(deadZone, distance * share), deadZone);
  return {
    pan: pan ? Math.sign(x) * speed(ax / major) : 0,
    tilt: tilt ? Math.sign(y) * speed(ay / major) : 0,
    lock: { pan, tilt },
  };
}

function padMotion(event, previous) {
  const pad = $('pad');
  const box = pad.getBoundingClientRect();
  const x = (event.clientX - (box.left + box.width / 2)) / (box.width / 2);
  const y = ((box.top + box.height / 2) - event.clientY) / (box.height / 2);
  // The knob stays inside the circle, also on a diagonal.
  const reach = 1 - $('knob').offsetWidth / box.width;
  const scale = Math.min(1, 1 / Math.max(1e-9, Math.hypot(x, y))) * reach;
  $('knob').style.left = `${50 + x * scale * 50}%`;
  $('knob').style.top = `${50 - y * scale * 50}%`;
  return stickMotion(x, y, PAD_DEAD_ZONE, previous && previous.lock);
}

// Later holds win on the axes they drive; the others keep theirs.
function wantedMotion() {
  const motion = { ...REST };
  const holds = [...panel.holds.values()].sort((a, b) => a.order - b.order);
  for (const hold of holds) for (const axis of ['pan', 'tilt', 'zoom']) if (axis in hold) motion[axis] = hold[axis];
  return motion;
}

function isMoving(motion) { return motion.pan !== 0 || motion.tilt !== 0 || motion.zoom !== 0; }

// What the module makes of the motion sent: the step of each axis, and a
// zoom that waits while pan or tilt moves (the module sends pan and tilt
// first and the zoom only once they are at rest).
function describe(motion) {
  if (!isMoving(motion)) return `camera ${motion.address}: at rest`;
  const parts = [];
  const top = panel.facts.speedSteps.length - 1;
  if (motion.pan !== 0) parts.push(`pan ${motion.pan > 0 ? 'right' : 'left'} step ${stepOf(motion.pan)} of ${top}`);
  if (motion.tilt !== 0) parts.push(`tilt ${motion.tilt > 0 ? 'up' : 'down'} step ${stepOf(motion.tilt)} of ${top}`);
  if (motion.zoom !== 0) {
    const zoom = `zoom ${motion.zoom > 0 ? 'in' : 'out'}`;
    parts.push(motion.pan !== 0 || motion.tilt !== 0 ? `${zoom} held back while pan and tilt move` : zoom);
  }
  return `camera ${motion.address}: ${parts.join(', ')}`;
}

function showMotion(text) { $('motion').textContent = text; }

// What the selected camera does as far as this page knows: its own hold, or
// what kvhost last sent it for whichever page.
function showSelected() {
  if (!panel.facts || panel.trackLost) return;
  if (isMoving(panel.requested)) return showMotion(describe(panel.requested));
  const state = panel.cameras.get(panel.address);
  if (!state || !state.known) {
    showMotion(`camera ${panel.address}: motion unknown (kvhost has sent it nothing since it started)`);
  } else if (state.page !== panel.pageId && isMoving(state)) {
    showMotion(`${describe({ address: panel.address, ...state }).replace(/^camera \d+: /,
      `camera ${panel.address}: driven elsewhere: `)}`);
  } else {
    showMotion(describe({ address: panel.address, ...REST }));
  }
}

// Each camera's button says whether it moves, rests or is not known.
function showCameraStates() {
  for (const button of $('cameras').children) {
    const address = Number(button.dataset.address);
    const state = panel.cameras.get(address);
    let word = 'unknown';
    if (state && state.known && !panel.trackLost) {
      word = isMoving(state) ? (state.page === panel.pageId ? 'moving' : 'driven elsewhere') : 'at rest';
    }
    button.dataset.state = { moving: 'moving', 'driven elsewhere': 'moving', 'at rest': 'rest' }[word] || 'unknown';
    button.querySelector('.state').textContent = word;
  }
}

function noteCamera(motion) {
  panel.cameras.set(motion.address, motion);
  showCameraStates();
  if (motion.address === panel.address) showSelected();
}

// --- requests -------------------------------------------------------------

async function post(path, body, options = {}) {
  let response;
  try {
    response = await fetch(path, {
      method: 'POST', headers: requestHeaders({ 'Content-Type': 'application/json' }), body: JSON.stringify(body),
      cache: 'no-store', keepalive: options.keepalive === true,
    });
  } catch (error) {
    setUnreachable(true);
    throw error;
  }
  setUnreachable(false);
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    if (response.status === 403) refusedBy(answer.error);
    else if (response.status !== 503 || !panel.lineFailed) showNotice(answer.error || `kvhost answered ${response.status}`);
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
  panel.moves += 1;
  if (panel.inFlight) panel.pending = request;
  else send(request);
}

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// A stop, tried again on a new connection while the first attempts fail,
// until the lease would have stopped the camera anyway.
async function postStop(path, body) {
  const until = performance.now() + (panel.facts ? panel.facts.leaseMs : 1000);
  for (;;) {
    try {
      return await post(path, body, { keepalive: true });
    } catch (error) {
      if (panel.refused || performance.now() + STOP_RETRY_MS > until) throw error;
      await sleep(STOP_RETRY_MS);
    }
  }
}

function canDrive() { return !panel.unreachable && !panel.refused && !panel.lineFailed && panel.facts !== null; }

// A motion goes out while kvhost is there; a stop whenever it differs from
// what was last asked for, or the page has lost track of the camera.
function update() {
  if (!panel.facts) return;
  const motion = { address: panel.address, ...wantedMotion() };
  const last = panel.requested;
  const same = last.address === motion.address && last.pan === motion.pan && last.tilt === motion.tilt &&
    last.zoom === motion.zoom;
  if (same || (isMoving(motion) && !canDrive())) return;
  panel.requested = motion;
  if (isMoving(motion)) {
    queue(() => post('/api/move', motion, { keepalive: true }));
  } else {
    queue(() => postStop('/api/move', motion).catch((error) => {
      showNotice(`The stop of camera ${motion.address} did not reach kvhost (${error.message}): it may still be moving`);
      throw error;
    }));
  }
  if (!panel.trackLost) showMotion(describe(motion));
  keepHeartbeat(isMoving(motion));
}

// The answer of a heartbeat counts only when no move was queued or on its
// way since it left: over a slow link it may otherwise overtake a move
// and end a hold that has just begun again.
function beat() {
  if (!isMoving(panel.requested)) return;
  const address = panel.requested.address;
  const movesThen = panel.moves;
  const settled = !panel.inFlight && !panel.pending;
  post('/api/heartbeat', { address }).then((answer) => {
    if (answer.leased !== false || !settled || panel.moves !== movesThen || panel.inFlight) return;
    if (!isMoving(panel.requested) || panel.requested.address !== address) return;
    if (answer.takenOver) letGoOfCamera(`Camera ${address} was taken over by another page: this page let go of it`);
    else if (answer.stoppedAll) letGoOfCamera(`STOP ALL was pressed on another page: camera ${address} stopped`);
    else letGoOfCamera(`kvhost stopped camera ${address}: it heard nothing from this page for too long`);
  }).catch(() => {});
}

function keepHeartbeat(on) {
  if (on && !panel.heartbeat) {
    panel.heartbeat = setInterval(beat, panel.facts.heartbeatMs);
  } else if (!on && panel.heartbeat) {
    clearInterval(panel.heartbeat);
    panel.heartbeat = null;
  }
}

// --- holds ----------------------------------------------------------------

function resetVisuals() {
  $('knob').style.left = '50%';
  $('knob').style.top = '50%';
  for (const element of document.querySelectorAll('.held')) element.classList.remove('held');
}

function forgetHolds() {
  panel.holds.clear();
  panel.keysHeld.clear();
  resetVisuals();
  gamepad.latched = true;
}

// Ends every hold; the stop goes out unless the server has already sent it.
function releaseAll() {
  forgetHolds();
  update();
}

// The page going away, or hidden: its stop cannot wait for the answer to
// what is on its way, which a closed page never reads. It goes at once, and
// again in its turn, should it have overtaken a move.
function releaseAllLeaving() {
  releaseAll();
  if (panel.pending && !isMoving(panel.requested)) {
    post('/api/move', { ...panel.requested }, { keepalive: true }).catch(() => {});
  }
}

// The camera is no longer this page's to stop (the server stopped it, or
// another page drives it): the page lets go without sending anything.
function letGoOfCamera(message) {
  forgetHolds();
  panel.requested = { address: panel.address, ...REST };
  keepHeartbeat(false);
  showSelected();
  showNotice(message);
}

// The page cannot know what the camera does now: it says so, and sends no
// motion; a release or a stop still goes out.
function loseTrack(why) {
  panel.trackLost = true;
  showMotion(`motion unknown: ${why}`);
  showCameraStates();
  document.body.classList.add('stalled');
}

function hold(input, contribution) {
  if (!canDrive()) return false;
  panel.holds.set(input, { order: panel.nextOrder++, ...contribution });
  update();
  return true;
}

function letGo(input) {
  if (!panel.holds.delete(input)) return;
  if (panel.holds.size === 0) resetVisuals();
  update();
}

// Sent whatever the page believes of kvhost, at once, and again after a
// move still on its way, so that nothing overtakes it; the result is shown.
function stopAll() {
  forgetHolds();
  keepHeartbeat(false);
  panel.requested = { address: panel.address, ...REST };
  if (panel.facts && !panel.trackLost) showMotion(describe(panel.requested));
  panel.moves += 1;
  const stop = () => postStop('/api/stop', {});
  panel.pending = panel.inFlight ? () => stop().catch(() => {}) : null;
  stop().then(() => showNotice('STOP ALL: kvhost told every camera to stop'))
    .catch((error) => showNotice(`STOP ALL did not reach kvhost (${error.message}): cameras may still be moving`));
}

// --- what the page says -----------------------------------------------------

function showBanner() {
  const messages = [];
  if (panel.refused === RESTARTED) messages.push(`${RESTARTED}.`);
  else if (panel.refused) messages.push(`${panel.refused}. Open the address kvhost printed.`);
  if (!panel.facts && !panel.refused) {
    messages.push('kvhost has not given this page its cameras yet: it asks again every second; ' +
      'STOP ALL and Space are still tried.');
  } else if (panel.unreachable && !panel.refused) {
    messages.push('kvhost cannot be reached: this page drives nothing until it answers again (its stops are still ' +
      'tried), and a camera that was moving may still be moving.');
  }
  if (panel.noStream && !panel.unreachable && !panel.refused) {
    messages.push(`${panel.noStream}: this page shows no live frames or motion of others, but drives and stops.`);
  }
  if (panel.lineFailed) {
    messages.push(`The line to the cameras has failed (${panel.lineFailed}): kvhost can send nothing, and a camera ` +
      'that was moving may still be moving.');
  }
  if (panel.lineDown && !panel.lineFailed) {
    messages.push(`The link to the cameras is down (${panel.lineDown}): kvhost refuses commands while it ` +
      'reconnects, and once the link is back it stops every camera that may be moving.');
  }
  const banner = $('banner');
  banner.textContent = messages.join(' ');
  banner.hidden = messages.length === 0;
  if (!panel.unreachable && !panel.refused && !panel.lineFailed && panel.trackLost) {
    panel.trackLost = false;
    document.body.classList.remove('stalled');
    showCameraStates();
    showSelected();
  }
}

// The cameras and what the page is drawn from; null while kvhost does not
// answer. A token kvhost no longer knows means it was restarted.
async function askForFacts() {
  const response = await fetch('/api/panel', { headers: requestHeaders(), cache: 'no-store' }).catch(() => null);
  if (!response) return null;
  const answer = await response.json().catch(() => ({}));
  if (response.status === 403) refusedBy(answer.error);
  return response.ok ? answer : null;
}

// While kvhost cannot be reached the page asks for its facts now and then:
// the first answer ends the banner, whether or not the live stream broke,
// and draws the page if it had not been drawn.
let probe = null;
function askWhileNeeded() {
  const needed = (panel.unreachable || !panel.facts) && !panel.refused;
  if (needed && !probe) {
    probe = setInterval(async () => {
      const facts = await askForFacts();
      if (!facts || panel.refused) return;
      if (!panel.facts) drawPanel(facts);
      else for (const motion of facts.motions) panel.cameras.set(motion.address, motion);
      setUnreachable(false);
      askWhileNeeded();
      showBanner();
    }, RECONNECT_MS);
  } else if (!needed && probe) {
    clearInterval(probe);
    probe = null;
  }
}

function setUnreachable(unreachable) {
  if (panel.unreachable === unreachable) return;
  panel.unreachable = unreachable;
  if (unreachable && !panel.refused) loseTrack('kvhost cannot be reached');
  askWhileNeeded();
  showBanner();
}

function setRefused(message) {
  panel.refused = message;
  clearInterval(probe);
  probe = null;
  loseTrack('kvhost refused this page');
  showBanner();
}

// A refused token: kvhost runs with another token than the page's, so
// nothing this page sends will be taken; it says so once and stops asking.
function refusedBy(error) {
  if (panel.refused) return;
  setRefused(/access token/.test(error || '') ? RESTARTED : (error || 'kvhost refused the request'));
}

function setLineFailed(message) {
  if (panel.lineFailed) return;
  panel.lineFailed = message || 'the line failed';
  // Nothing can reach the cameras any more: the page holds nothing.
  forgetHolds();
  keepHeartbeat(false);
  panel.requested = { address: panel.address, ...REST };
  loseTrack('the line has failed');
  showBanner();
}

// A serial device server's link went down (a message) or is back (null).
function setLineDown(message) {
  panel.lineDown = message;
  if (message) loseTrack('the link to the cameras is down');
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

// --- pointer and keys ------------------------------------------------------------

function bindPointerHold(element, contributionOf) {
  element.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 && event.pointerType === 'mouse') return;
    event.preventDefault();
    element.setPointerCapture(event.pointerId);
    if (hold(`pointer:${event.pointerId}`, { element, ...contributionOf(event) })) element.classList.add('held');
  });
  element.addEventListener('pointermove', (event) => {
    const current = panel.holds.get(`pointer:${event.pointerId}`);
    if (!current || element.id !== 'pad') return;
    Object.assign(current, padMotion(event, current));
    update();
  });
  const end = (event) => {
    letGo(`pointer:${event.pointerId}`);
    if (![...panel.holds.values()].some((held) => held.element === element)) element.classList.remove('held');
  };
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) element.addEventListener(name, end);
  element.addEventListener('contextmenu', (event) => event.preventDefault());
}

function keyContribution(event) {
  const arrow = ARROWS[event.key];
  if (arrow) return { [arrow[0]]: arrow[1] * panel.facts.speedSteps[KEY_STEP] };
  const zoom = ZOOM_CODES[event.code] || ZOOM_KEYS[event.key];
  return zoom ? { zoom } : null;
}

function bindKeys() {
  const held = panel.keysHeld;
  document.addEventListener('keydown', (event) => {
    // Space is STOP ALL wherever the focus is: it never presses the focused
    // button. STOP ALL acts on the press, once, not on each repeat.
    const onStop = event.target === $('stop-all') && event.key === 'Enter';
    if (event.key === ' ' || onStop) {
      event.preventDefault();
      if (!event.repeat) stopAll();
      return;
    }
    if (!panel.facts || event.target instanceof HTMLInputElement || event.altKey || event.ctrlKey || event.metaKey)
      return;
    const contribution = keyContribution(event);
    if (!contribution) return;
    event.preventDefault();
    if (event.repeat || held.has(event.code)) return;
    if (hold(`key:${event.code}`, contribution)) held.add(event.code);
  });
  document.addEventListener('keyup', (event) => {
    if (event.key === ' ') event.preventDefault();
    if (!held.delete(event.code)) return;
    letGo(`key:${event.code}`);
  });
}

// --- gamepad ----------------------------------------------------------------

const gamepad = { index: null, id: '', latched: true, stopDown: false, zoomAxisCentred: false };

function connectedGamepads() {
  if (typeof navigator.getGamepads !== 'function') return [];
  return [...navigator.getGamepads()].filter((pad) => pad && pad.connected);
}

function showGamepad() {
  $('gamepad').textContent = gamepad.id
    ? `Gamepad: ${gamepad.id}. Stick: pan and tilt; button ${GAMEPAD_STOP + 1}: STOP ALL; ` +
      `buttons ${GAMEPAD_ZOOM_OUT + 1} and ${GAMEPAD_ZOOM_IN + 1} or the zoom axis: zoom.`
    : 'No gamepad: connect one and press a button to drive with it.';
}

// A third axis zooms once it has been seen centred (a throttle resting at
// one end never zooms); on a standard pad it is the second stick's vertical.
function gamepadZoom(pad) {
  const axis = pad.mapping === 'standard' ? pad.axes[3] : pad.axes[2];
  let zoom = 0;
  if (axis !== undefined) {
    if (Math.abs(axis) < STICK_DEAD_ZONE) gamepad.zoomAxisCentred = true;
    if (gamepad.zoomAxisCentred && Math.abs(axis) > 0.5) zoom = axis < 0 ? 1 : -1;
  }
  if (pad.buttons[GAMEPAD_ZOOM_IN]?.pressed) zoom = 1;
  if (pad.buttons[GAMEPAD_ZOOM_OUT]?.pressed) zoom = -1;
  return zoom;
}

function pollGamepad() {
  const pads = connectedGamepads();
  const pad = pads.find((p) => p.index === gamepad.index) || pads[0];
  if (!pad) {
    if (gamepad.id) {
      gamepad.id = '';
      gamepad.index = null;
      showGamepad();
      letGo('gamepad');
    }
    return;
  }
  if (pad.index !== gamepad.index || pad.id !== gamepad.id) {
    letGo('gamepad');
    Object.assign(gamepad, { index: pad.index, id: pad.id, latched: true, stopDown: false, zoomAxisCentred: false });
    showGamepad();
  }
  const stopDown = pad.buttons[GAMEPAD_STOP]?.pressed === true;
  if (stopDown && !gamepad.stopDown) stopAll();
  gamepad.stopDown = stopDown;
  const current = panel.holds.get('gamepad');
  const motion = stickMotion(pad.axes[0] || 0, -(pad.axes[1] || 0), STICK_DEAD_ZONE, current && current.lock);
  motion.zoom = gamepadZoom(pad);
  // After a stop, a blur or a new pad the stick must come back to the centre first.
  if (!isMoving(motion)) gamepad.latched = stopDown;
  if (gamepad.latched || !isMoving(motion)) {
    letGo('gamepad');
    return;
  }
  if (current) {
    Object.assign(current, motion);
    update();
  } else {
    hold('gamepad', motion);
  }
}

// --- the line ---------------------------------------------------------------

function stampSeconds(stamp) { return Number(stamp.replace(/[[\]\s]/g, '')); }

function noteRefresh(frame) {
  const camera = /^camera (\d+):/.exec(frame.meaning);
  const at = stampSeconds(frame.stamp);
  if (!camera || !Number.isFinite(at)) return;
  // The newest frame gives the tool's clock; frames replayed on opening are older.
  panel.clockOffset = Math.max(panel.clockOffset, at - performance.now() / 1000);
  panel.refreshes.set(Number(camera[1]), at);
  showLoad();
}

// The figures of the tool's own "line full" notice: the frames a second
// the moving cameras need against what the line carries, and how often each
// is refreshed. A camera moves while its refreshes keep coming.
function showLoad() {
  const facts = panel.facts;
  if (!facts || facts.timerIntervalMs <= 0 || !Number.isFinite(panel.clockOffset)) return;
  const interval = facts.timerIntervalMs;
  const now = performance.now() / 1000 + panel.clockOffset;
  let moving = 0;
  for (const at of panel.refreshes.values()) if (now - at < (1.5 * interval) / 1000) moving += 1;
  const line = facts.line;
  const needed = Math.round((moving * 1000) / interval);
  const full = moving > line.camerasPerInterval;
  const every = full ? (line.frameMicroseconds * moving) / 1e6 : interval / 1000;
  const share = line.framesPerSecond > 0 ? Math.min(1, needed / line.framesPerSecond) : 0;
  $('load-fill').style.width = `${share * 100}%`;
  $('load-bar').setAttribute('aria-valuenow', String(Math.round(share * 100)));
  $('load-bar').closest('.load').classList.toggle('full', full);
  $('load-text').textContent = moving === 0
    ? `line ${line.settings}: no camera moving; ${line.baud} baud carries ${line.framesPerSecond} frames/s`
    : `${full ? 'line full' : `line ${line.settings}`}: ${moving} camera${moving === 1 ? '' : 's'} moving ` +
      `need${moving === 1 ? 's' : ''} ${needed} frames/s, ${line.baud} baud carries ${line.framesPerSecond}; ` +
      `each is refreshed every ${every.toFixed(1)} s`;
  $('line-state').textContent = full ? `line full: ${every.toFixed(1)} s` : `line: ${moving} moving`;
  $('line-state').title = $('load-text').textContent;
  $('line-state').classList.toggle('full', full);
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

function onEvent(event) {
  if (event.type === 'motion') {
    noteCamera(event);
  } else if (event.type === 'stop-all') {
    if (event.page !== panel.pageId) {
      if (isMoving(panel.requested)) letGoOfCamera('STOP ALL was pressed on another page: every camera stopped');
      else showNotice('STOP ALL was pressed on another page: every camera stopped');
    }
  } else if (event.type === 'hello') {
    $('frames').replaceChildren();  // the recent frames follow, also after a reconnection
    if (event.lineFailed) setLineFailed(event.message);
  } else if (event.type === 'frame') {
    addLogLine(event);
    if (event.cause === 'refresh') noteRefresh(event);
  } else if (event.type === 'note') {
    addLogLine({ stamp: event.stamp, hex: '', text: '', meaning: event.text });
    if (event.text.startsWith('line down: ')) setLineDown(event.text.slice('line down: '.length));
    else if (event.text.startsWith('line up again: ')) setLineDown(null);
  } else if (event.type === 'line-failed') {
    setLineFailed(event.message);
  } else if (event.type === 'lease-stop') {
    if (event.address === panel.requested.address && isMoving(panel.requested)) letGoOfCamera(event.message);
    else showNotice(event.message);
  } else if (event.type === 'dropped') {
    addLogLine({ stamp: '', hex: '', text: '', meaning: `(${event.count} lines not shown: this page fell behind)` });
  }
}

// The live events, read with fetch so that they carry the token header;
// when the stream ends the page says kvhost is gone and tries again.
async function listen() {
  for (;;) {
    try {
      const response = await fetch('/api/events', { headers: requestHeaders(), cache: 'no-store' });
      if (!response.ok) {
        const answer = await response.json().catch(() => ({}));
        if (response.status === 403) {
          refusedBy(answer.error);
          return;
        }
        // kvhost answers, it only has no stream for this page (too many pages are open).
        panel.noStream = answer.error || `kvhost answered ${response.status} for the live frames`;
        setUnreachable(false);
        showBanner();
        await sleep(RECONNECT_MS);
        continue;
      }
      panel.noStream = '';
      setUnreachable(false);
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        // A stream that still delivers says nothing of whether a request
        // gets through: only an answer ends the banner.
        buffer += value;
        for (let end = buffer.indexOf('\n\n'); end >= 0; end = buffer.indexOf('\n\n')) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          for (const line of block.split('\n')) if (line.startsWith('data: ')) onEvent(JSON.parse(line.slice(6)));
        }
      }
    } catch {
      // Said below: the stream is gone.
    }
    if (panel.refused) return;
    setUnreachable(true);
    await sleep(RECONNECT_MS);
  }
}

// --- drawing ------------------------------------------------------------------

function pitchOf(buttons) {
  const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));
  const pitch = buttons.reduce((p, b) => gcd(gcd(p, Math.abs(b.x)), Math.abs(b.y)), 0);
  return pitch > 0 ? pitch : 1;
}

function spokenName(info) {
  if (info.label) return info.label;
  return info.id.toLowerCase().replace(/_/g, ' ').replace(/^./, (c) => c.toUpperCase());
}

// In the order of the screen (row by row), so that Tab follows what is seen.
function drawButtons(buttons) {
  const grid = $('button-grid');
  const pitch = pitchOf(buttons);
  const placed = buttons.map((info) => ({ info, row: Math.floor(info.y / pitch), column: Math.floor(info.x / pitch) }));
  placed.sort((a, b) => a.row - b.row || a.column - b.column);
  for (const { info, row, column } of placed) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.id = info.id;
    button.title = `${info.label || info.id} (icon ${info.icon})`;
    button.setAttribute('aria-label', spokenName(info));
    button.style.gridColumn = String(column + 1);
    button.style.gridRow = String(row + 1);
    const glyph = document.createElement('span');
    glyph.className = 'glyph';
    glyph.setAttribute('aria-hidden', 'true');
    glyph.textContent = ICON_GLYPHS[info.icon] || info.icon;
    const label = document.createElement('span');
    label.className = 'label';
    label.setAttribute('aria-hidden', 'true');
    label.textContent = info.label || info.id;
    button.append(glyph, label);
    button.addEventListener('click', () => {
      if (canDrive()) post('/api/press', { address: panel.address, button: info.id }).catch(() => {});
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
      if (!canDrive()) return;
      post('/api/preset', { address: panel.address, code: command.code, preset })
        .then((answer) => { $('preset-result').textContent = `${command.name} ${preset}: result ${answer.result}`; })
        .catch(() => {});
    });
    $('preset-commands').append(button);
  }
}

function chooseCamera(address) {
  releaseAll();
  panel.address = address;
  panel.requested = { address, ...REST };
  for (const button of $('cameras').children) {
    const chosen = Number(button.dataset.address) === address;
    button.setAttribute('aria-pressed', String(chosen));
    if (chosen) button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  showSelected();
}

function drawCameras(cameras) {
  for (const address of cameras) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.address = String(address);
    const name = document.createElement('span');
    name.textContent = `camera ${address}`;
    const state = document.createElement('span');
    state.className = 'state';
    button.append(name, ' ', state);
    button.addEventListener('click', () => chooseCamera(address));
    $('cameras').append(button);
  }
  showCameraStates();
  chooseCamera(cameras[0]);
}

// Everything drawn from kvhost's facts, once they come.
function drawPanel(facts) {
  panel.facts = facts;
  for (const motion of facts.motions) panel.cameras.set(motion.address, motion);
  drawCameras(facts.cameras);
  bindPointerHold($('pad'), (event) => padMotion(event));
  bindPointerHold($('zoom-in'), () => ({ zoom: 1 }));
  bindPointerHold($('zoom-out'), () => ({ zoom: -1 }));
  window.addEventListener('blur', releaseAll);
  window.addEventListener('pagehide', releaseAllLeaving);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAllLeaving(); });
  window.addEventListener('gamepaddisconnected', pollGamepad);
  setInterval(() => { if (!document.hidden) pollGamepad(); }, GAMEPAD_POLL_MS);
  setInterval(showLoad, 250);
  drawButtons(facts.buttons);
  drawPresets(facts);
  showGamepad();
  listen();
  // A second connection that has shown the token, beside the stream's, and
  // kept in use: a stop never waits for a new connection.
  askForFacts();
  setInterval(() => { if (!panel.refused && !panel.unreachable) askForFacts(); }, KEEP_WARM_MS);
  document.body.dataset.ready = 'true';
}

async function start() {
  panel.token = takeToken();
  panel.pageId = randomHex(16);
  // On the press, not the click: a finger that slides off still stops.
  $('stop-all').addEventListener('pointerdown', (event) => {
    if (event.button !== 0 && event.pointerType === 'mouse') return;
    event.preventDefault();
    stopAll();
  });
  $('stop-all').addEventListener('click', (event) => event.preventDefault());
  bindKeys();
  if (!panel.token) {
    setRefused('This page has no access token');
    return;
  }
  const facts = await askForFacts();
  if (facts) drawPanel(facts);
  else if (!panel.refused) setUnreachable(true);
  showBanner();
}

start();
