// Checks the page in Debian's headless Chromium, driven by Playwright, with
// the page folder served on 127.0.0.1 by a small static server of its own.
// Usage:
//   node browser-check.mjs page PAGE_DIR OUT_DIR SCALE TIME...
//     the test mode's frame at each time, enlarged SCALE times, saved as
//     OUT_DIR/browser-TIME.png; then the demo started with a key press, its
//     time to the first frame, frames coming, a picture of the page
//     (OUT_DIR/browser-page.png), a key press that ends it, the end screen
//     and its "Play again", which starts the demo again
//   node browser-check.mjs start-screen PAGE_DIR
//     the start screen shows, ready, with no error, and a key press starts
//     the demo: its first frame shows
//   node browser-check.mjs music PAGE_DIR SECOND...
//     the demo played live, started with a key press, up to the last SECOND
//     of its clock; for one second from each, what the browser tells of its
//     sound output (getOutputTimestamp: the context time being output at a
//     moment) set against the page's clock at that moment: the music's offset
//     (the clock less the music's own time then being output; positive when
//     the music is late), and its growth from the first SECOND to the last,
//     each within 20 ms
//   node browser-check.mjs cannot-start PAGE_DIR MESSAGE
//     the demo cannot start (before the start screen is ready, or at the key
//     press that starts it): the start screen says "The demo cannot start:
//     MESSAGE", offers no "Play again" and starts nothing on another key or
//     a click; the test mode shows the same message in place of a frame
// Exits with status 0 when every check passes, 1 with the reason otherwise
// (2 for a wrong command line).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

const usage = `usage: node browser-check.mjs page PAGE_DIR OUT_DIR SCALE TIME...
       node browser-check.mjs start-screen PAGE_DIR
       node browser-check.mjs music PAGE_DIR SECOND...
       node browser-check.mjs cannot-start PAGE_DIR MESSAGE`;

const contentTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.bmp': 'image/bmp', '.ogg': 'audio/ogg', '.png': 'image/png',
};

// Serves the files of a folder (and nothing outside it) on 127.0.0.1, on a
// free port.
async function servePage(dir) {
  const root = path.resolve(dir);
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream',
                                'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return { server, url: `http://127.0.0.1:${server.address().port}/index.html` };
}

// Debian's Chromium, headless, kept away from the network it cannot reach.
async function openBrowser() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--hide-scrollbars', '--force-color-profile=srgb'],
  });
  const context = await browser.newContext({ viewport: { width: 800, height: 600 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  page.on('console', (message) => console.log('page console:', message.text()));
  page.on('pageerror', (error) => console.log('page exception:', error.message));
  page.on('response', (response) => {
    if (response.status() >= 400)
      console.log(`page request: ${response.url()}: status ${response.status()}`);
  });
  return { browser, page };
}

// Waits until the function, run in the page, gives a true value; returns it.
// The seconds only stop a hang: every wait is far longer than the page needs
// on a loaded machine.
async function waitFor(page, fn, what, seconds, arg) {
  try {
    const handle = await page.waitForFunction(fn, arg, { timeout: seconds * 1000, polling: 20 });
    return await handle.jsonValue();
  } catch (error) {
    if (error.name === 'TimeoutError')
      throw new Error(`timed out waiting for ${what}`);
    throw error;
  }
}

// Fails with the message the page shows when the demo cannot run.
async function failIfFailed(page) {
  const failed = await page.evaluate(() => document.body.dataset.failed);
  if (failed !== undefined)
    throw new Error(`the page says: ${await page.locator('#start-text').textContent()}`);
}

// The test mode's frame at each time, and the demo played twice.
async function checkPage(page, url, outDir, scale, times) {
  for (const time of times) {
    await page.goto(`${url}?frame=${time}&scale=${scale}`);
    await waitFor(page, () => document.body.dataset.frameShown || document.body.dataset.failed,
                  `the frame at ${time} s`, 120);
    await failIfFailed(page);
    await page.screenshot({ path: `${outDir}/browser-${time}.png`,
                            clip: { x: 0, y: 0, width: 320 * scale, height: 240 * scale } });
    const clock = await page.evaluate(() => document.body.dataset.frameShown);
    console.log(`frame at ${time} s shown (scene clock ${clock})`);
  }

  // Ready, started by a key, first frame, frames coming, ended by a key.
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.readyMs || document.body.dataset.failed, 'the start screen', 120);
  await failIfFailed(page);
  await page.keyboard.press('Enter');
  await waitFor(page, () => document.body.dataset.firstFrameMs || document.body.dataset.failed, 'the first frame', 120);
  await failIfFailed(page);
  const moments = await page.evaluate(() => ({
    ready: Number(document.body.dataset.readyMs),
    started: Number(document.body.dataset.startMs),
    first: Number(document.body.dataset.firstFrameMs),
  }));
  console.log(`start screen ready ${moments.ready} ms after navigation; `
              + `first frame ${moments.first - moments.started} ms after the key press`);
  await page.evaluate(() => {
    window.framesShown = 0;
    const shown = demo.onShown;
    demo.onShown = () => {
      ++window.framesShown;
      shown();
    };
  });
  await waitFor(page, () => window.framesShown >= 30, '30 more frames', 120);
  await page.waitForTimeout(Number(process.env.BROWSER_CHECK_WAIT_MS || 0));
  await page.screenshot({ path: `${outDir}/browser-page.png` });
  await page.keyboard.press('x');
  await waitFor(page, () => !document.getElementById('end').hidden, 'the end screen after a key press', 120);
  if (!(await page.locator('#again').isVisible()))
    throw new Error('the end screen offers no "Play again"');
  console.log('a key press ended the demo; the end screen shows "Play again"');

  // Played again: a fresh instance from its first frame.
  await page.evaluate(() => { delete document.body.dataset.firstFrameMs; });
  await page.locator('#again').click();
  await waitFor(page, () => document.body.dataset.firstFrameMs || document.body.dataset.failed,
                'the first frame of the second play', 120);
  await failIfFailed(page);
  await waitFor(page, () => document.getElementById('end').hidden, 'the end screen to go', 120);
  console.log('"Play again" started the demo again');
}

// The start screen, ready, and the demo's first frame after a key press.
async function checkStartScreen(page, url) {
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.readyMs || document.body.dataset.failed, 'the start screen', 120);
  await failIfFailed(page);
  const text = await page.locator('#start-text').textContent();
  if (!(await page.locator('#start').isVisible()) || text !== 'Click or press a key to start')
    throw new Error(`the start screen does not invite to start: "${text}"`);
  const ready = await page.evaluate(() => document.body.dataset.readyMs);
  console.log(`start screen shown, ready ${ready} ms after navigation`);
  await page.keyboard.press('Enter');
  await waitFor(page, () => document.body.dataset.firstFrameMs || document.body.dataset.failed, 'the first frame', 120);
  await failIfFailed(page);
  console.log('a key press started the demo: its first frame shows');
}

// How far the music may be off the clock, and drift from it over the show,
// in milliseconds.
const musicTolerance = 20;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const signed = (ms) => `${ms >= 0 ? '+' : ''}${ms.toFixed(1)} ms`;

// Waits in the page for the clock's `second` (a busy page answers
// Playwright's polling late), then reads, every 25 ms for one second, the context
// time the browser outputs at a moment, and gives the music's offset then:
// the page's clock (performance.now() from the SDL subset's start) less the
// music's own time in the source the page started (at context time
// musicContextTime, from its second musicOffset).
async function musicReadings(page, second) {
  const told = await page.evaluate(async (at) => {
    const clockStart = demo._sdl_web_clock_start_ms();
    const shown = document.body.dataset;
    for (let left; (left = at * 1000 - (performance.now() - clockStart)) > 0;) {
      if (shown.failed !== undefined || !demo)
        return null;
      await new Promise((resolve) => setTimeout(resolve, Math.min(left, 50)));
    }
    const readings = [];
    for (const end = performance.now() + 1000; performance.now() < end;) {
      const stamp = audio.getOutputTimestamp();
      const when = Number(shown.musicContextTime);
      const offset = Number(shown.musicOffset);
      if (stamp.contextTime > 0 && stamp.performanceTime > 0)
        readings.push({ clock: stamp.performanceTime - clockStart,
                        offset: stamp.performanceTime - clockStart - (offset + stamp.contextTime - when) * 1000 });
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    return { readings, outputLatency: audio.outputLatency, baseLatency: audio.baseLatency,
             sampleRate: audio.sampleRate, playing: musicPlaying, starts: Number(shown.musicStarts) };
  }, second);
  await failIfFailed(page);
  if (told === null)
    throw new Error(`the demo ended before the clock's second ${second}`);
  return told;
}

// The music, live, against the clock at each second.
async function checkMusic(page, url, seconds) {
  await page.goto(url);
  await waitFor(page, () => document.body.dataset.readyMs || document.body.dataset.failed, 'the start screen', 120);
  await failIfFailed(page);
  await page.keyboard.press('Enter');
  await waitFor(page, () => document.body.dataset.musicContextTime || document.body.dataset.failed,
                'the music to start', 120);
  await failIfFailed(page);
  const offsets = [];
  const deviations = []; // the readings' median distance from their median, each second
  let departure = 0;     // the farthest reading from its second's median
  let starts = 0;
  for (const second of seconds) {
    const told = await musicReadings(page, second);
    const { readings, outputLatency, baseLatency, sampleRate, playing } = told;
    starts = told.starts;
    if (!playing)
      throw new Error(`the music does not play at ${second} s`);
    if (readings.length < 5) // a busy page runs its timers late
      throw new Error(`the browser told its output ${readings.length} times in the second from ${second} s`);
    const values = readings.map((reading) => reading.offset);
    const offset = median(values);
    const distances = values.map((value) => Math.abs(value - offset));
    offsets.push(offset);
    deviations.push(median(distances));
    departure = Math.max(departure, ...distances);
    console.log(`music at clock ${second} s: offset ${signed(offset)} (median of ${readings.length} readings, `
                + `clock ${(readings[0].clock / 1000).toFixed(3)}-${(readings.at(-1).clock / 1000).toFixed(3)} s, `
                + `from ${signed(Math.min(...values))} to ${signed(Math.max(...values))}); `
                + `outputLatency ${(outputLatency * 1000).toFixed(1)} ms, `
                + `baseLatency ${(baseLatency * 1000).toFixed(1)} ms, ${sampleRate} Hz`);
  }
  const growth = offsets.at(-1) - offsets[0];
  console.log(`music offset growth from ${seconds[0]} s to ${seconds.at(-1)} s: ${signed(growth)}`);
  console.log(`note: the method's precision: the readings of a second lie ${median(deviations).toFixed(2)} ms `
              + `from their median (median distance; median of the seconds, at most `
              + `${Math.max(...deviations).toFixed(2)} ms), the farthest ${departure.toFixed(1)} ms from it `
              + `(when the browser's output loses time, until the page puts the music back in step, `
              + `as it did ${starts - 1} times up to ${seconds.at(-1)} s)`);
  await page.keyboard.press('x');
  await waitFor(page, () => !document.getElementById('end').hidden, 'the end screen after a key press', 120);
  offsets.forEach((offset, i) => {
    if (Math.abs(offset) > musicTolerance)
      throw new Error(`the music is ${signed(offset)} off the clock at ${seconds[i]} s (more than ${musicTolerance} ms)`);
  });
  if (Math.abs(growth) > musicTolerance)
    throw new Error(`the music's offset grew by ${signed(growth)} over the show (more than ${musicTolerance} ms)`);
}

// What the page shows when the demo cannot run: the message on the start
// screen, nothing to play again, nothing started by another key or a click.
async function checkFailureShown(page, expected, where) {
  const shown = await page.locator('#start-text').textContent();
  if (shown !== expected)
    throw new Error(`${where}: the page says "${shown}", expected "${expected}"`);
  if (!(await page.locator('#start-text').isVisible()))
    throw new Error(`${where}: the message is not visible`);
  if (await page.locator('#again').isVisible())
    throw new Error(`${where}: "Play again" is offered`);
  // The message lies on top of the canvas.
  const onTop = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return document.getElementById('start').contains(hit);
  });
  if (!onTop)
    throw new Error(`${where}: the canvas, not the message, is on top`);
}

async function checkCannotStart(page, url, message) {
  const expected = `The demo cannot start: ${message}`;
  await page.goto(url);
  const ready = await waitFor(page, () => document.body.dataset.failed !== undefined ? 'failed'
                              : document.body.dataset.readyMs ? 'ready' : null, 'the start screen', 120);
  if (ready === 'ready') {
    await page.keyboard.press('Enter');
    await waitFor(page, () => document.body.dataset.failed !== undefined, 'the failure after the key press', 120);
    console.log('the start screen was ready; the demo failed at the key press that started it');
  } else {
    console.log('the demo failed before the start screen was ready');
  }
  await checkFailureShown(page, expected, 'the start screen');
  await page.keyboard.press('Enter');
  await page.mouse.click(400, 300);
  await page.waitForTimeout(1000);
  await checkFailureShown(page, expected, 'after another key press and a click');
  if (await page.evaluate(() => document.body.dataset.firstFrameMs !== undefined))
    throw new Error('a frame of the demo was shown');
  console.log(`the start screen says: ${expected}`);
  console.log('no "Play again"; another key press and a click start nothing');

  await page.goto(`${url}?frame=120&scale=1`);
  await waitFor(page, () => document.body.dataset.frameShown || document.body.dataset.failed !== undefined,
                'the test mode', 120);
  if (await page.evaluate(() => document.body.dataset.frameShown !== undefined))
    throw new Error('the test mode showed a frame');
  await checkFailureShown(page, expected, 'the test mode');
  console.log('the test mode shows the same message in place of a frame');
}

async function main() {
  const [command, pageDir, ...rest] = process.argv.slice(2);
  const known = { page: rest.length >= 3, 'start-screen': rest.length === 0, music: rest.length >= 1,
                  'cannot-start': rest.length === 1 };
  if (!pageDir || !known[command]) {
    console.error(usage);
    return 2;
  }
  const { server, url } = await servePage(pageDir);
  const { browser, page } = await openBrowser();
  try {
    if (command === 'page')
      await checkPage(page, url, rest[0], Number(rest[1]), rest.slice(2));
    else if (command === 'start-screen')
      await checkStartScreen(page, url);
    else if (command === 'music')
      await checkMusic(page, url, rest.map(Number));
    else
      await checkCannotStart(page, url, rest[0]);
    return 0;
  } catch (error) {
    console.error(`FAIL: ${error.message}`);
    return 1;
  } finally {
    await browser.close();
    server.close();
  }
}

process.exitCode = await main();
