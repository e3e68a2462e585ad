// The pen lab's page: pointer input goes to the lab's server as it comes,
// over one stream (a WebSocket): a display frame's samples make one message,
// sent without waiting for anything. The server draws them through the
// library and sends back frames of what the pen's canvases show, one at a
// time: the next comes once this page says it painted the last, so the
// page is never sent more than it can paint.
'use strict';

const $ = (id) => document.getElementById(id);
const paper = $('paper');
const overlay = $('overlay');
const paperCtx = paper.getContext('2d', { willReadFrequently: true });
const overlayCtx = overlay.getContext('2d');
const RAW = '#505050', FILTERED = '#1e6fe8', PREDICTED = '#f07a10';
// A mouse has no pressure; the middle of the range draws a pen's usual width.
const MOUSE_PRESSURE = 0.5;

const lab = {
  session: null,
  stream: null,
  sent: 0,             // messages sent on the stream
  handled: 0,          // of them, drawn or refused by the server
  idleWaiters: [],
  strokes: 0,          // strokes the server finished
  frames: 0,           // frames painted
  lastError: null,
  replaying: false,
  queue: Promise.resolve(),
  drawUs: [],
  sentAt: [],          // performance.now() of recent messages, for events/s
  sendTimes: [],       // performance.now() of the messages not yet drawn, oldest first
  tripMs: [],          // per message: from its sending to the frame that shows it
  events: [],          // per event: {raw: [x, y, ...], filtered, predicted, down}
  frameMoves: [],      // this display frame's move samples, not sent yet
  frameTool: 'pen',
  timeBase: null,      // timeStamp of the session's first sample; trace times count from it
  lastTimeMs: 0,
  pointerId: null,
  // Resolves once everything sent has been drawn and painted.
  whenIdle() {
    return lab.queue.then(() => new Promise((resolve) => { lab.idleWaiters.push(resolve); checkIdle(); }));
  },
};
window.lab = lab;

function checkIdle() {
  if (lab.handled < lab.sent || lab.frameMoves.length) return;
  const waiters = lab.idleWaiters;
  lab.idleWaiters = [];
  for (const w of waiters) w();
}

function status(text, isError) {
  $('status').textContent = text;
  $('status').className = isError ? 'error' : '';
  if (isError) lab.lastError = text;
}

async function api(method, path, params, body) {
  const query = new URLSearchParams(params || {}).toString();
  const response = await fetch(path + (query ? '?' + query : ''), { method, body });
  const answer = await response.json();
  if (!response.ok) throw new Error(answer.error || ('HTTP ' + response.status));
  return answer;
}

function settingsParams() {
  return { pen: $('pen').value, color: $('color').value.slice(1), size: $('size').value };
}

function applySettings(s) {
  lab.session = s.session;
  $('pen').value = s.pen;
  $('color').value = '#' + s.color.toLowerCase();
  $('size').min = s.minSize;
  $('size').max = s.maxSize;
  $('size').value = s.size;
  $('sizeText').textContent = s.size;
  for (const c of [paper, overlay]) {
    if (c.width !== s.width || c.height !== s.height) { c.width = s.width; c.height = s.height; }
  }
  $('downloadTrace').href = '/api/trace?session=' + s.session;
  $('downloadPng').href = '/api/bitmap.png?session=' + s.session;
}

function resetView() {
  paperCtx.fillStyle = '#fff';
  paperCtx.fillRect(0, 0, paper.width, paper.height);
  lab.events = [];
  lab.drawUs = [];
  lab.sentAt = [];
  lab.tripMs = [];
  lab.timeBase = null;
  lab.lastTimeMs = 0;
  drawOverlay();
  showStats();
}

// Settings and clearing wait for the events before them to be drawn.
function enqueue(task) {
  lab.queue = lab.queue.then(() => new Promise((resolve) => { lab.idleWaiters.push(resolve); checkIdle(); }))
    .then(task).catch((e) => status(e.message, true));
  return lab.queue;
}

// ---- input ----

// Tilt from the surface's normal and orientation (0 pointing up, positive to
// the right, -pi to pi), in radians, as the motion events have them.
function angles(e) {
  if (e.pointerType !== 'pen') return { tilt: 0, orientation: 0 };
  let tilt, azimuth;
  if (e.tiltX || e.tiltY) {
    const rad = (deg) => Math.max(-89.99, Math.min(89.99, deg)) * Math.PI / 180;
    const tx = Math.tan(rad(e.tiltX)), ty = Math.tan(rad(e.tiltY));
    tilt = Math.atan(Math.hypot(tx, ty));
    azimuth = Math.atan2(ty, tx);
  } else if (typeof e.altitudeAngle === 'number' && typeof e.azimuthAngle === 'number') {
    tilt = Math.PI / 2 - e.altitudeAngle;
    azimuth = e.azimuthAngle;
  } else {
    return { tilt: 0, orientation: 0 };
  }
  if (tilt < 1e-6) return { tilt: 0, orientation: 0 };
  // Azimuth counts from the x axis towards y (down the screen).
  let orientation = azimuth + Math.PI / 2;
  if (orientation > Math.PI) orientation -= 2 * Math.PI;
  return { tilt, orientation };
}

function sampleOf(e) {
  const r = paper.getBoundingClientRect();
  const x = (e.clientX - r.left) * paper.width / r.width;
  const y = (e.clientY - r.top) * paper.height / r.height;
  let pressure = e.pointerType === 'mouse' ? MOUSE_PRESSURE : e.pressure;
  if (e.pointerType === 'touch' && !(pressure > 0)) pressure = MOUSE_PRESSURE;
  pressure = Math.max(0, Math.min(1, pressure || 0));
  if (lab.timeBase === null) lab.timeBase = e.timeStamp - lab.lastTimeMs;
  const timeMs = Math.max(lab.lastTimeMs, Math.round(e.timeStamp - lab.timeBase));
  lab.lastTimeMs = timeMs;
  lab.lastPressure = pressure;
  const { tilt, orientation } = angles(e);
  return { timeMs, x, y, pressure, tilt, orientation };
}

function line(action, s) {
  return [action, s.timeMs, s.x.toFixed(3), s.y.toFixed(3), s.pressure.toFixed(4),
    s.tilt.toFixed(4), s.orientation.toFixed(4)].join(' ');
}

function send(text) {
  if (!lab.stream || lab.stream.readyState !== WebSocket.OPEN) {
    status('the stream to the lab is closed: reload the page', true);
    return;
  }
  lab.sent++;
  lab.sentAt.push(performance.now());
  lab.sendTimes.push(performance.now());
  lab.stream.send(text);
}

function sendEvent(action, samples, tool, exact) {
  send(`tool ${tool}${exact ? ' exact' : ''}\n` + samples.map((s) => line(action, s)).join('\n') + '\n');
}

// The moves of this display frame, as one message.
function flushMoves() {
  if (!lab.frameMoves.length) return;
  const samples = lab.frameMoves;
  lab.frameMoves = [];
  sendEvent('move', samples, lab.frameTool);
}

function toolOf(e) {
  return e.pointerType === 'touch' || e.pointerType === 'mouse' ? e.pointerType : 'pen';
}

paper.addEventListener('pointerdown', (e) => {
  if (lab.pointerId !== null || lab.replaying || !lab.session) return;
  lab.pointerId = e.pointerId;
  paper.setPointerCapture(e.pointerId);
  sendEvent('down', [sampleOf(e)], toolOf(e));
  e.preventDefault();
});

paper.addEventListener('pointermove', (e) => {
  if (e.pointerId !== lab.pointerId) return;
  const coalesced = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
  if (!lab.frameMoves.length) requestAnimationFrame(flushMoves);
  lab.frameTool = toolOf(e);
  lab.frameMoves.push(...(coalesced.length ? coalesced : [e]).map(sampleOf));
});

function lift(e) {
  if (e.pointerId !== lab.pointerId) return;
  lab.pointerId = null;
  flushMoves();
  const pressure = lab.lastPressure;
  const s = sampleOf(e);
  // A lifted pointer reports no pressure; a stylus's up event keeps the last.
  if (e.pointerType !== 'mouse') s.pressure = pressure;
  sendEvent('up', [s], toolOf(e));
}
paper.addEventListener('pointerup', lift);
paper.addEventListener('pointercancel', lift);
paper.addEventListener('lostpointercapture', lift);

// ---- output ----

// A frame: a 4-byte length, that much JSON, then the area's pixels (R G B A).
function onFrame(data) {
  const view = new DataView(data);
  const length = view.getUint32(0);
  const d = JSON.parse(new TextDecoder().decode(new Uint8Array(data, 4, length)));
  const area = d.bitmap || d.rect;
  if (area) {
    const [x, y, w, h] = area;
    paperCtx.putImageData(new ImageData(new Uint8ClampedArray(data, 4 + length, w * h * 4), w, h), x, y);
  }
  if (d.bitmap) lab.strokes++;
  for (const record of d.events) {
    lab.events.push(record);
    lab.drawUs.push(record.drawUs);
    drawOverlay(record);
  }
  for (const notice of d.notices) status(notice, false);
  for (const error of d.errors) status(error, true);
  const now = performance.now();
  while (lab.handled < d.handled && lab.sendTimes.length) {
    lab.tripMs.push(now - lab.sendTimes.shift());
    lab.handled++;
  }
  lab.handled = d.handled;
  lab.frames++;
  // Painted with the next display frame; only then is the next one asked for.
  requestAnimationFrame(() => {
    if (lab.stream && lab.stream.readyState === WebSocket.OPEN) lab.stream.send('painted');
    checkIdle();
  });
}

function openStream(session) {
  return new Promise((resolve, reject) => {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    const ws = new WebSocket(`${scheme}://${location.host}/api/stream?session=${session}`);
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => resolve(ws);
    ws.onerror = () => reject(new Error('the stream to the lab did not open'));
    ws.onmessage = (m) => onFrame(m.data);
    ws.onclose = (c) => {
      if (lab.stream === ws) status('the stream to the lab closed' + (c.reason ? ': ' + c.reason : '') + '; reload', true);
    };
  });
}

function dots(points, color, radius) {
  overlayCtx.fillStyle = color;
  for (let i = 0; i + 1 < points.length; i += 2) {
    overlayCtx.beginPath();
    overlayCtx.arc(points[i], points[i + 1], radius, 0, 2 * Math.PI);
    overlayCtx.fill();
  }
}

// Draws one event's overlay, or all of them again when none is given.
function drawOverlay(only) {
  const records = only ? [only] : lab.events;
  if (!only) overlayCtx.clearRect(0, 0, overlay.width, overlay.height);
  for (const r of records) {
    const i = lab.events.indexOf(r);
    const previous = i > 0 && !r.down ? lab.events[i - 1] : null;
    if ($('showFiltered').checked) {
      overlayCtx.strokeStyle = FILTERED;
      overlayCtx.lineWidth = 1;
      overlayCtx.beginPath();
      const start = previous && previous.filtered.length ? previous.filtered.slice(-2) : r.filtered.slice(0, 2);
      if (start.length) overlayCtx.moveTo(start[0], start[1]);
      for (let k = 0; k + 1 < r.filtered.length; k += 2) overlayCtx.lineTo(r.filtered[k], r.filtered[k + 1]);
      overlayCtx.stroke();
      dots(r.filtered, FILTERED, 1.5);
    }
    if ($('showRaw').checked) dots(r.raw, RAW, 1.3);
    if ($('showPredicted').checked && r.predicted.length) {
      overlayCtx.strokeStyle = PREDICTED;
      overlayCtx.lineWidth = 1;
      overlayCtx.beginPath();
      overlayCtx.moveTo(r.raw[r.raw.length - 2], r.raw[r.raw.length - 1]);
      for (let k = 0; k + 1 < r.predicted.length; k += 2) overlayCtx.lineTo(r.predicted[k], r.predicted[k + 1]);
      overlayCtx.stroke();
      dots(r.predicted, PREDICTED, 2);
    }
  }
}

function showStats() {
  const n = lab.drawUs.length;
  const now = performance.now();
  while (lab.sentAt.length && lab.sentAt[0] < now - 1000) lab.sentAt.shift();
  if (!n) {
    $('stats').textContent = 'native_draw per event: no events yet';
    return;
  }
  const sorted = lab.drawUs.slice().sort((a, b) => a - b);
  const median = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  const p99 = sorted[Math.min(n - 1, Math.ceil(n * 0.99) - 1)];
  const trips = lab.tripMs.slice(-240).sort((a, b) => a - b);
  const trip = trips.length ? trips[Math.floor((trips.length - 1) / 2)] : 0;
  $('stats').textContent = `native_draw per event: median ${median.toFixed(1)} us, p99 ${p99.toFixed(1)} us `
    + `over ${n} events; ${lab.sentAt.length} messages/s in the last second; `
    + `sent to painted: median ${trip.toFixed(1)} ms`;
}
setInterval(showStats, 500);

// ---- controls ----

function changeSettings() {
  $('sizeText').textContent = $('size').value;
  enqueue(async () => applySettings(await api('POST', '/api/settings', { session: lab.session, ...settingsParams() })));
}
$('pen').addEventListener('change', changeSettings);
$('color').addEventListener('change', changeSettings);
$('size').addEventListener('change', changeSettings);
$('size').addEventListener('input', () => { $('sizeText').textContent = $('size').value; });
for (const id of ['showRaw', 'showFiltered', 'showPredicted']) $(id).addEventListener('change', () => drawOverlay());

$('clear').addEventListener('click', () => enqueue(async () => {
  applySettings(await api('POST', '/api/clear', { session: lab.session }));
  resetView();
  status('cleared');
}));

// Replays a trace file at its recorded pace, as if drawn with a pen now.
$('traceFile').addEventListener('change', async () => {
  const file = $('traceFile').files[0];
  if (!file || lab.replaying) return;
  $('traceFile').value = '';
  const text = await file.text();
  try {
    const summary = await api('POST', '/api/check-trace', {}, text);
    status(`replaying ${file.name}: ${summary.strokes} strokes, ${summary.events} events`);
  } catch (e) {
    status(file.name + ': ' + e.message, true);
    return;
  }
  const events = [];
  for (const raw of text.split('\n')) {
    const t = raw.trim();
    if (!t || t.startsWith('#')) continue;
    const f = t.split(/[ \t]+/);
    const last = events[events.length - 1];
    if (!last || last.id !== f[0]) events.push({ id: f[0], action: f[1], samples: [] });
    const s = { timeMs: Number(f[2]), x: Number(f[3]), y: Number(f[4]), pressure: Number(f[5]),
      tilt: Number(f[6]), orientation: Number(f[7]) };
    events[events.length - 1].samples.push(s);
  }
  lab.replaying = true;
  const traceStart = events[0].samples[0].timeMs;
  const base = lab.lastTimeMs;
  const wallStart = performance.now();
  for (const ev of events) {
    const due = ev.samples[ev.samples.length - 1].timeMs - traceStart;
    const wait = wallStart + due - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const samples = ev.samples.map((s) => ({ ...s, timeMs: base + s.timeMs - traceStart }));
    lab.lastTimeMs = samples[samples.length - 1].timeMs;
    // The recorded events as they are, so that the picture is the main job's.
    sendEvent(ev.action, samples, 'pen', true);
  }
  await lab.whenIdle();
  // Live input goes on from the replay's last time.
  lab.timeBase = null;
  lab.replaying = false;
  status(`replayed ${file.name}`);
});

window.addEventListener('pagehide', () => {
  if (lab.session) navigator.sendBeacon('/api/close?session=' + lab.session);
});

(async () => {
  try {
    const info = await api('GET', '/api/pens');
    for (const name of info.pens) $('pen').add(new Option(name, name));
    if (info.pens.includes('InkPen')) $('pen').value = 'InkPen';
    applySettings(await api('POST', '/api/session', settingsParams()));
    lab.stream = await openStream(lab.session);
    resetView();
    status(`drawing through the library with ${info.pens.length} pens; draw with a pen, a finger or the mouse`);
    lab.ready = true;
  } catch (e) {
    status('cannot start: ' + e.message, true);
  }
})();
