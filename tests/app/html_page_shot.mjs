// Opens a page written by --html in headless Chromium, served from its own
// folder over HTTP (or a page at an address already served), waits until the
// Ruffle player has loaded the movie, and prints the stage's pixels as
// RRGGBB, one line per row.
// Usage: node html_page_shot.mjs DIR PAGE WIDTH HEIGHT
//        node html_page_shot.mjs URL WIDTH HEIGHT
// Needs SWFRENDER_HOME (playwright-core and pngjs from the SWF test player).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const served = process.argv[2].startsWith('http://');
const args = served ? [null, null, ...process.argv.slice(3)] : process.argv.slice(2);
const [dir, page, width, height] = [args[0], args[1], +args[2], +args[3]];
const modules = path.join(process.env.SWFRENDER_HOME, 'node_modules');
const require = createRequire(path.join(modules, 'x.js'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                 '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  const file = path.join(dir, path.normalize(name));
  if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    return res.end();
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
if (!served) await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const browser = await chromium.launch({
  executablePath: process.env.SWFRENDER_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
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
