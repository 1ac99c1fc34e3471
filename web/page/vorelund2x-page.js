// The page around the demo: fetches the data files, shows the start screen,
// decodes and plays the music, passes keys and clicks to the demo, shows the
// end screen with a way to play again, and keeps the canvas enlarged by a
// whole factor. When the program cannot start (a data file missing, or the
// program ending with an error status), the start screen shows why and
// nothing starts any more. With ?frame=SECONDS it shows only the frame the
// demo's virtual clock draws at that time (the browser test), at ?scale=N.
'use strict';

const dataFiles = ['_logo.bmp', '2x.bmp', 'a.bmp', 'bg.bmp', 'tex.bmp', 'zavo_logo.bmp',
                   'font2.bmp', 'font.bmp', 'vorelund_opera.ogg'];
const musicFile = 'vorelund_opera.ogg';
const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const startPanel = document.getElementById('start');
const startText = document.getElementById('start-text');
const endPanel = document.getElementById('end');

let fixedScale = 0;   // a scale asked for in the address; 0 fits the window
let files = null;     // data file name -> bytes
let audio = null;     // the AudioContext, made on the first gesture
let musicBuffer = null;
let musicSource = null;
let musicPlaying = false;
let musicPlan = null;  // while the music plays: its second `position` is heard at performance time `heardAt`
let musicWhen = 0;     // the playing source starts at this context time
let musicOffset = 0;   // from this second of the music
let musicRetry = 0;    // a timer that tries again to start the music
let musicWaitUntil = 0; // until when a start waits for the context to tell its output
let musicWatch = 0;    // the timer that keeps the music in step
let demo = null;      // the running demo's module, null when none runs
let starting = false;
let demoShown = false; // the running demo has shown a frame
let failed = false;   // the demo cannot run: the start screen says why

// The largest whole factor at which 320x240 fits the window.
function fitCanvas() {
  const factor = fixedScale > 0 ? fixedScale
    : Math.max(1, Math.floor(Math.min(window.innerWidth / 320, window.innerHeight / 240)));
  canvas.style.width = 320 * factor + 'px';
  canvas.style.height = 240 * factor + 'px';
}

// Shows on the start screen why the demo cannot run, in place of anything
// else; no key, click or button starts it after that.
function showFailure(message) {
  failed = true;
  demo = null;
  stopMusic();
  startText.textContent = (demoShown ? 'The demo stopped: ' : 'The demo cannot start: ') + message;
  startPanel.hidden = false;
  endPanel.hidden = true;
  document.body.classList.add('failed');
  document.body.dataset.failed = message;
}

// Module settings that keep what the program prints on standard error and
// watch how it ends: an exit with an error status, or a crash, shows all it
// printed. Status 0 is no failure: the demo's loop hands control back to the
// browser that way, and its normal end arrives through onDemoEnd.
function exitWatch() {
  const printed = [];
  return {
    printErr: (line) => {
      printed.push(line);
      console.error(line);
    },
    quit: (status, thrown) => {
      if (status !== 0) {
        let message = printed.join('\n');
        if (!message)
          message = 'the program ended with status ' + status
            + (thrown && thrown.message ? ' (' + thrown.message + ')' : '');
        showFailure(message);
      }
      throw thrown;
    },
  };
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('cannot load ' + src));
    document.body.appendChild(script);
  });
}

async function fetchData() {
  const result = new Map();
  await Promise.all(dataFiles.map(async (name) => {
    const response = await fetch(name);
    if (!response.ok)
      throw new Error('cannot load ' + name);
    result.set(name, new Uint8Array(await response.arrayBuffer()));
  }));
  return result;
}

function writeData(module) {
  for (const [name, bytes] of files)
    module.FS.writeFile(name, bytes);
}

// The key codes the demo knows; other printable keys by their character.
function sdlKey(event) {
  const named = { Enter: 13, Escape: 27, ' ': 32, Backspace: 8, Tab: 9, F11: 292,
                  ArrowUp: 273, ArrowDown: 274, ArrowRight: 275, ArrowLeft: 276,
                  Shift: event.location === 2 ? 303 : 304, Control: event.location === 2 ? 305 : 306,
                  Alt: event.location === 2 ? 307 : 308 };
  if (event.key in named)
    return event.code === 'NumpadEnter' ? 271 : named[event.key];
  if (event.key.length === 1 && event.key.charCodeAt(0) < 128)
    return event.key.toLowerCase().charCodeAt(0);
  return 0;
}

// How far ahead of the context's current time a source is started: the
// rendering may already be up to one of its callbacks past that time.
const startAhead = 0.1; // seconds
// How long a running context may take to tell its output before the music
// starts by its latencies instead.
const stampWaitMs = 1000;
// How far the music may drift off the clock before it is put back in step,
// and how often that is looked at (a timestamp is a cheap look).
const stepTolerance = 0.005; // seconds
const stepWatchMs = 100;

// The context time that the browser outputs at performance time `at`, from
// its output timestamp (the context time heard at a moment) when that
// agrees within 2 ms with the one before it of another context time: there
// are none (zeros) before its first output, the first few of an output may
// be off by one of its callbacks, and so are those across a pause of the
// output. Null until there is such a timestamp.
let stampSeen = null; // the last timestamp read, and whether it agreed with the one before
function outputContextTime(at) {
  const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
  if (!stamp || !(stamp.contextTime > 0 && stamp.performanceTime > 0))
    return null;
  if (!stampSeen || stampSeen.contextTime !== stamp.contextTime) {
    const previous = stampSeen;
    stampSeen = {
      contextTime: stamp.contextTime,
      performanceTime: stamp.performanceTime,
      agreed: previous !== null && Math.abs(stamp.contextTime - previous.contextTime
                                            - (stamp.performanceTime - previous.performanceTime) / 1000) <= 0.002,
    };
  }
  return stampSeen.agreed ? stampSeen.contextTime + (at - stampSeen.performanceTime) / 1000 : null;
}

// The same from the time the context renders, less its latencies.
function latencyContextTime(at) {
  return audio.currentTime - (audio.baseLatency || 0) - (audio.outputLatency || 0)
    + (at - performance.now()) / 1000;
}

// Starts the music so that its second `position` is heard at the moment the
// demo asks: the demo's clock is this page's performance.now(), and the
// music goes by it from then on. SDL_mixer starts mixing at that second, and
// the program, told that sound takes no time to be heard here, asks for the
// second its clock reads; the SDL subset hands the page that second and
// the moment it asked when the demo next gives the browser control. A
// context that does not run yet (no gesture so far) or does not tell its
// output yet starts the music when it does, at the second that is due then.
function startMusic(position, askedMs) {
  if (!audio || !musicBuffer)
    return;
  musicPlan = { position: position || 0, heardAt: askedMs };
  musicPlaying = true;
  musicWaitUntil = 0;
  playPlannedMusic();
}

function playMusicSoon(ms) {
  if (!musicRetry)
    musicRetry = setTimeout(() => {
      musicRetry = 0;
      playPlannedMusic();
    }, ms);
}

// Plays the music from a moment just ahead of the rendering, at the second
// that is due when the browser outputs that moment. Music that plays already
// goes on up to that moment, without a gap.
function playPlannedMusic() {
  if (!musicPlan || musicRetry || audio.state !== 'running')
    return;
  let heard = outputContextTime(musicPlan.heardAt);
  if (heard === null) {
    musicWaitUntil = musicWaitUntil || performance.now() + stampWaitMs;
    if (performance.now() < musicWaitUntil) {
      playMusicSoon(10);
      return;
    }
    heard = latencyContextTime(musicPlan.heardAt);
  }
  musicWaitUntil = 0;
  let when = audio.currentTime + startAhead;
  let offset = musicPlan.position + when - heard;
  if (offset < 0) { // its first second is due later still
    when -= offset;
    offset = 0;
  }
  if (musicSource) {
    musicSource.onended = null;
    musicSource.stop(when);
  }
  musicSource = audio.createBufferSource();
  musicSource.buffer = musicBuffer;
  musicSource.connect(audio.destination);
  musicSource.onended = () => {
    musicPlaying = false;
    stopMusic();
  };
  musicSource.start(when, offset);
  musicWhen = when;
  musicOffset = offset;
  if (!musicWatch)
    musicWatch = setInterval(keepMusicInStep, stepWatchMs);
  // For the browser check, which measures the music against the clock.
  const shown = document.body.dataset;
  shown.musicContextTime = String(when);
  shown.musicOffset = String(offset);
  shown.musicStarts = String(Number(shown.musicStarts || 0) + 1);
}

// Starts the music again at the second that is due when it has drifted off
// the clock: the browser's output lost time (its rendering came late, on a
// busy machine) or went at another pace.
function keepMusicInStep() {
  const now = performance.now();
  const heard = outputContextTime(now);
  if (!musicPlan || heard === null || heard < musicWhen)
    return;
  const late = musicPlan.position + (now - musicPlan.heardAt) / 1000 - (musicOffset + heard - musicWhen);
  if (Math.abs(late) > stepTolerance) {
    console.info(`vorelund 2X: the music was ${(late * 1000).toFixed(1)} ms late, put back in step`);
    playPlannedMusic();
  }
}

function stopMusic() {
  musicPlan = null;
  clearTimeout(musicRetry);
  clearInterval(musicWatch);
  musicRetry = 0;
  musicWatch = 0;
  if (musicSource) {
    musicSource.onended = null;
    musicSource.stop();
    musicSource = null;
  }
  musicPlaying = false;
}

// Runs the demo from its start in a fresh instance of the program.
async function runDemo() {
  startPanel.hidden = true;
  endPanel.hidden = true;
  demoShown = false;
  demo = await createVorelund({
    canvas: canvas,
    startMusic: startMusic,
    musicPlaying: () => musicPlaying,
    onDemoEnd: () => {
      demo = null;
      stopMusic();
      endPanel.hidden = false;
    },
    onShown: () => {
      demoShown = true;
      if (!document.body.dataset.firstFrameMs)
        document.body.dataset.firstFrameMs = performance.now().toFixed(0);
    },
    ...exitWatch(),
  });
  writeData(demo);
  demo.callMain([]);
}

// Decodes the music while the start screen shows, in a context of its own
// that needs no gesture; the buffer plays in any context.
async function decodeMusic() {
  try {
    const decoder = new OfflineAudioContext(2, 44100, 44100);
    musicBuffer = await decoder.decodeAudioData(files.get(musicFile).slice().buffer);
  } catch (error) {
    console.warn('vorelund 2X: no music:', error);
    musicBuffer = null;
  }
}

// The first click or key: sound may start now.
async function start() {
  if (starting || demo || failed)
    return;
  starting = true;
  document.body.dataset.startMs = performance.now().toFixed(0);
  try {
    if (!audio && musicBuffer) {
      try {
        audio = new AudioContext();
        audio.onstatechange = playPlannedMusic;
        audio.resume();
      } catch (error) {
        console.warn('vorelund 2X: no sound:', error);
      }
    }
    await runDemo();
  } finally {
    starting = false;
  }
}

// Any key or click while the demo runs is a button press; before it starts
// it starts it.
function onKey(event) {
  if (event.key === 'F11')
    return; // the browser's own fullscreen
  if (demo) {
    demo._sdl_web_key_down(sdlKey(event), event.altKey ? 0x0100 : 0);
    event.preventDefault();
  } else if (!startPanel.hidden && files && !failed) {
    event.preventDefault();
    start();
  }
}

function onPointer(event) {
  if (event.target.closest('button'))
    return;
  if (demo)
    demo._sdl_web_button_down();
  else if (!startPanel.hidden && files && !failed)
    start();
}

async function testMode(seconds) {
  document.body.classList.add('test');
  fixedScale = Math.max(1, parseInt(params.get('scale') || '1', 10));
  fitCanvas();
  files = await fetchData();
  await loadScript('vorelund2x-frame.js');
  const module = await createVorelundFrame({
    canvas: canvas,
    onFrameShown: (clock) => {
      document.body.dataset.frameShown = String(clock);
      document.title = 'frame shown at second ' + clock;
    },
    ...exitWatch(),
  });
  writeData(module);
  module.callMain([String(seconds)]);
}

async function main() {
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
  if (params.has('frame'))
    return testMode(params.get('frame'));

  document.getElementById('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      document.documentElement.requestFullscreen();
  });
  document.getElementById('again').addEventListener('click', () => {
    if (!demo && !starting && !failed)
      runDemo();
  });
  window.addEventListener('keydown', onKey);
  window.addEventListener('pointerdown', onPointer);

  [files] = await Promise.all([fetchData(), loadScript('vorelund2x.js')]);
  startText.textContent = 'Loading the music\u2026';
  await decodeMusic();
  startText.textContent = 'Click or press a key to start';
  document.body.dataset.readyMs = performance.now().toFixed(0);
  if (params.has('autostart'))
    start();
}

main().catch((error) => showFailure(error.message));
