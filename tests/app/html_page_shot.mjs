// Opens a page written by --html in headless Chromium, served from its own
// folder over HTTP (or a page at an address already served), waits until the
// Ruffle player has loaded the movie, and prints the stage's pixels as
// RRGGBB, one line per row.
// Usage: node html_page_shot.mjs DIR PAGE WIDTH HEIGHT
//        node html_page_shot.mjs URL WIDTH HEIGHT
// Needs SWFRENDER_HOME (playwright-core and pngjs from the SWF test player).
import { folderServer, launchChromium, listen, requirePlayerModule } from './page_server.mjs';

const served = process.argv[2].startsWith('http://');
const args = served ? [null, null, ...process.argv.slice(3)] : process.argv.slice(2);
const [dir, page, width, height] = [args[0], args[1], +args[2], +args[3]];
const { PNG } = requirePlayerModule('pngjs');

const server = folderServer(dir);
if (!served) await listen(server);

const browser = await launchChromium();
try {
  const tab = await browser.newPage({ viewport: { width: width + 40, height: height + 40 } });
  await tab.goto(served ? process.argv[2]
                        : `http://127.0.0.1:${server.address().port}/${encodeURIComponent(page)}`);
  await tab.waitForFunction(() => {
    const player = document.querySelector('ruffle-player');
    return player && player.ruffle().metadata;
  }, null, { timeout: 30000 });
  // A few painted frames after loading.
  await tab.waitForTimeout(500);
  const png = PNG.sync.read(await tab.screenshot({ clip: { x: 0, y: 0, width, height } }));
  const rows = [];
  for (let y = 0; y < png.height; ++y) {
    const row = [];
    for (let x = 0; x < png.width; ++x) {
      const i = (y * png.width + x) * 4;
      row.push([0, 1, 2].map((c) => png.data[i + c].toString(16).padStart(2, '0')).join(''));
    }
    rows.push(row.join(' '));
  }
  process.stdout.write(rows.join('\n') + '\n');
} finally {
  await browser.close();
  if (!served) server.close();
}
