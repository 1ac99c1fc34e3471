// Drives a headless Chromium through its DevTools protocol (over the pipe of
// --remote-debugging-pipe, so any Node.js will do) to check the page:
// screenshots of the test mode at given times, then the demo itself started
// with a key press, its time to the first frame, a key press that ends it,
// and the end screen's "Play again".
// Usage: node browser-check.mjs PROFILE_DIR PAGE_URL OUT_DIR SCALE TIME...
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const [profileDir, pageUrl, outDir, scaleText, ...times] = process.argv.slice(2);
const scale = Number(scaleText);

const chromium = spawn('chromium', [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profileDir}`, '--hide-scrollbars', '--force-color-profile=srgb',
  '--remote-debugging-pipe', 'about:blank'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
process.on('exit', () => chromium.kill());
const toBrowser = chromium.stdio[3];
const fromBrowser = chromium.stdio[4];

let nextId = 1;
let sessionId;
const pending = new Map();
let received = '';
fromBrowser.on('data', (chunk) => {
  received += chunk.toString('utf8');
  let end;
  while ((end = received.indexOf('\0')) >= 0) {
    const data = JSON.parse(received.slice(0, end));
    received = received.slice(end + 1);
    if (data.id && pending.has(data.id)) {
      const { resolve, reject } = pending.get(data.id);
      pending.delete(data.id);
      if (data.error) reject(new Error(JSON.stringify(data.error)));
      else resolve(data.result);
    } else if (data.method === 'Runtime.consoleAPICalled') {
      console.log('page console:', data.params.args.map((a) => a.value ?? a.description).join(' '));
    } else if (data.method === 'Runtime.exceptionThrown') {
      console.log('page exception:', data.params.exceptionDetails.exception?.description
                  ?? data.params.exceptionDetails.text);
    }
  }
});

function send(method, params = {}, toPage = true) {
  const id = nextId++;
  const message = { id, method, params };
  if (toPage) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

async function evaluate(expression) {
  const result = await send('Runtime.evaluate', { expression, returnByValue: true });
  return result.result.value;
}

async function waitFor(expression, what, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const value = await evaluate(expression);
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function press(key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp'])
    await send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode });
}

async function screenshot(path, width, height) {
  const shot = await send('Page.captureScreenshot', {
    format: 'png', clip: { x: 0, y: 0, width, height, scale: 1 } });
  writeFileSync(path, Buffer.from(shot.data, 'base64'));
}

const { targetId } = await send('Target.createTarget', { url: 'about:blank' }, false);
({ sessionId } = await send('Target.attachToTarget', { targetId, flatten: true }, false));
await send('Runtime.enable');
await send('Page.enable');
await send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });

// The test mode: one frame at each time.
for (const time of times) {
  await send('Page.navigate', { url: `${pageUrl}?frame=${time}&scale=${scale}` });
  await waitFor('document.body && document.body.dataset.frameShown', `the frame at ${time} s`, 120);
  await screenshot(`${outDir}/browser-${time}.png`, 320 * scale, 240 * scale);
  console.log(`frame at ${time} s shown (scene clock ${await evaluate('document.body.dataset.frameShown')})`);
}

// The demo: ready, started by a key, first frame, ended by a key, played again.
await send('Page.navigate', { url: pageUrl });
await waitFor('document.body && document.body.dataset.readyMs', 'the start screen', 60);
await press('Enter', 'Enter', 13);
await waitFor('document.body.dataset.firstFrameMs', 'the first frame', 60);
const ready = Number(await evaluate('document.body.dataset.readyMs'));
const started = Number(await evaluate('document.body.dataset.startMs'));
const first = Number(await evaluate('document.body.dataset.firstFrameMs'));
console.log(`start screen ready ${ready} ms after navigation; first frame ${first - started} ms after the key press`);
// Frames keep coming (the page counts them), then a picture of the page.
await evaluate('window.framesShown = 0; const shown = demo.onShown; demo.onShown = () => { ++window.framesShown; shown(); }');
await waitFor('window.framesShown >= 30', '30 more frames', 30);
await new Promise((resolve) => setTimeout(resolve, Number(process.env.BROWSER_CHECK_WAIT_MS || 0)));
await screenshot(`${outDir}/browser-page.png`, 800, 600);
await press('x', 'KeyX', 88);
await waitFor("!document.getElementById('end').hidden", 'the end screen after a key press', 10);
console.log('a key press ended the demo; the end screen shows');
await evaluate("delete document.body.dataset.firstFrameMs; document.getElementById('again').click()");
await waitFor('document.body.dataset.firstFrameMs', 'the first frame of the second play', 60);
await waitFor("document.getElementById('end').hidden", 'the end screen to go', 10);
console.log('"Play again" started the demo again');
await send('Browser.close', {}, false).catch(() => {});
chromium.kill();
