// The pen lab's page: pointer input becomes motion events for the lab's
// server, which draws them through the library and answers with the pixels
// that changed. Events are sent one at a time, in order: the pen sees them
// as a device delivers them, whatever the network does.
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
  pending: 0,          // events sent and not answered yet
  strokes: 0,          // strokes the server finished
  lastError: null,
  replaying: false,
  queue: Promise.resolve(),
  drawUs: [],
  sentAt: [],          // performance.now() of recent events, for events/s
  events: [],          // per event: {raw: [x, y, ...], filtered, predicted, down}
  timeBase: null,      // timeStamp of the session's first sample; trace times count from it
  lastTimeMs: 0,
  pointerId: null,
  whenIdle() { return lab.queue; },
};
window.lab = lab;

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
  lab.timeBase = null;
  lab.lastTimeMs = 0;
  drawOverlay();
  showStats();
}

// Settings and clearing wait for the events before them.
function enqueue(task) {
  lab.queue = lab.queue.then(task).catch((e) => status(e.message, true));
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

function sendEvent(action, samples, tool) {
  lab.pending++;
  lab.sentAt.push(performance.now());
  const body = samples.map((s) => line(action, s)).join('\n') + '\n';
  const record = { raw: samples.flatMap((s) => [s.x, s.y]), filtered: [], predicted: [], down: action === 'down' };
  return enqueue(async () => {
    try {
      const d = await api('POST', '/api/event', { session: lab.session, tool }, body);
      paint(d);
      record.filtered = d.filtered;
      record.predicted = d.predicted;
      lab.events.push(record);
      lab.drawUs.push(d.drawUs);
      if (d.bitmap) lab.strokes++;
      drawOverlay(record);
      showStats();
    } finally {
      lab.pending--;
    }
  });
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
  const samples = (coalesced.length ? coalesced : [e]).map(sampleOf);
  sendEvent('move', samples, toolOf(e));
});

function lift(e) {
  if (e.pointerId !== lab.pointerId) return;
  lab.pointerId = null;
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

function decode(base64) {
  const bytes = atob(base64);
  const out = new Uint8ClampedArray(bytes.length);
  for (let i = 0; i < bytes.length; i++) out[i] = bytes.charCodeAt(i);
  return out;
}

function paint(d) {
  if (d.bitmap) {
    paperCtx.putImageData(new ImageData(decode(d.bitmap), paper.width, paper.height), 0, 0);
  } else if (d.rect) {
    const [x, y, w, h] = d.rect;
    paperCtx.putImageData(new ImageData(decode(d.pixels), w, h), x, y);
  }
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
  $('stats').textContent = `native_draw per event: median ${median.toFixed(1)} us, p99 ${p99.toFixed(1)} us `
    + `over ${n} events; ${lab.sentAt.length} events/s in the last second`;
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
    sendEvent(ev.action, samples, 'pen');
  }
  await lab.queue;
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
    resetView();
    status(`drawing through the library with ${info.pens.length} pens; draw with a pen, a finger or the mouse`);
    lab.ready = true;
  } catch (e) {
    status('cannot start: ' + e.message, true);
  }
})();
