// Plays pages written by --html in one headless Chromium, one page after the
// other, each served over HTTP from its folder, and reads the stage from the
// Ruffle player's canvas at chosen times of the movie. The page runs on a
// clock of Playwright's that this script moves on (timers, animation frames
// and performance.now all follow it): the player plays the movie at its own
// rate by that clock, so a busy machine cannot make it fall behind (in real
// time, on two shared cores, it fell a second behind on every new picture).
// Time 0 is the moment the first picture other than the white stage shows.
// For every time asked for it prints one line:
//   PAGE TIME CLOCK RRGGBB UNIFORM
// CLOCK is the movie time when the stage was read (TIME, or later when the
// times are not in order), RRGGBB the colour at the stage centre, UNIFORM 1
// when every stage pixel has it.
// Usage: node timed_shots.mjs DIR WIDTH HEIGHT PAGE=MS,MS,... [PAGE=...]
// Needs SWFRENDER_HOME (playwright-core from the SWF test player).
import { folderServer, launchChromium, listen } from './page_server.mjs';

const [dir, width, height] = [process.argv[2], +process.argv[3], +process.argv[4]];
const pages = process.argv.slice(5).map((arg) => {
  const at = arg.lastIndexOf('=');
  return { page: arg.slice(0, at), times: arg.slice(at + 1).split(',').map(Number) };
});
const step = 5;  // ms of page clock per step while waiting for the first picture
const server = folderServer(dir);
await listen(server);

// Runs in the page: the stage as the player's canvas shows it now, the
// colour at its centre and whether every pixel has it; null before the
// player has drawn.
function readStage() {
  const player = document.querySelector('ruffle-player');
  const stage = player && player.shadowRoot && player.shadowRoot.querySelector('canvas');
  if (!stage || !player.ruffle().metadata || !stage.width || !stage.height) return null;
  const copy = document.createElement('canvas');
  copy.width = stage.width;
  copy.height = stage.height;
  const context = copy.getContext('2d');
  context.drawImage(stage, 0, 0);
  const data = context.getImageData(0, 0, copy.width, copy.height).data;
  const hex = (i) => [0, 1, 2].map((c) => data[i + c].toString(16).padStart(2, '0')).join('');
  const centre = hex((Math.floor(copy.height / 2) * copy.width + Math.floor(copy.width / 2)) * 4);
  let uniform = 1;
  for (let i = 0; i < data.length; i += 4) if (hex(i) !== centre) uniform = 0;
  return { centre, uniform, opaque: data[3] === 255 };
}

const browser = await launchChromium();
try {
  for (const { page, times } of pages) {
    const tab = await browser.newPage({ viewport: { width: width + 40, height: height + 40 } });
    // The player draws on a plain 2D canvas, which the page can read.
    await tab.addInitScript(() => {
      window.RufflePlayer = { config: { preferredRenderer: 'canvas' } };
    });
    // The page's clock stands still unless the script moves it: the player
    // plays the movie by this clock, whatever else the machine is doing.
    await tab.clock.install({ time: 0 });
    await tab.clock.pauseAt(1000);
    await tab.goto(`http://127.0.0.1:${server.address().port}/${encodeURIComponent(page)}`);
    // The movie starts when the player first shows a picture that is not
    // the white stage. Until then the clock goes on in steps of 5 ms, while
    // the player loads in real time.
    const began = Date.now();
    let start = 0;
    for (let clock = 0; ; clock += step) {
      const shown = await tab.evaluate(readStage);
      if (shown && shown.opaque && shown.centre !== 'ffffff') {
        start = clock;
        break;
      }
      if (Date.now() - began > 60000) throw new Error(`${page}: the player showed no picture`);
      if (!shown) await new Promise((resolve) => setTimeout(resolve, 20));
      await tab.clock.runFor(step);
    }
    let clock = start;
    for (const time of times) {
      if (start + time > clock) await tab.clock.runFor(start + time - clock);
      clock = Math.max(clock, start + time);
      const s = await tab.evaluate(readStage);
      process.stdout.write(`${page} ${time} ${clock - start} ${s.centre} ${s.uniform}\n`);
    }
    await tab.close();
  }
} finally {
  await browser.close();
  server.close();
}
