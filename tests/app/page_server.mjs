// What the page scripts share: modules of the SWF test player
// (SWFRENDER_HOME), a headless Chromium, and an HTTP server of one folder on
// 127.0.0.1 (404 outside it, for folders and for missing files).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

export const requirePlayerModule = createRequire(path.join(process.env.SWFRENDER_HOME, 'node_modules', 'x.js'));

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                 '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash' };

// Not listening yet: listen() starts it.
export function folderServer(dir) {
  return http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
}

export function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
}

export function launchChromium() {
  const { chromium } = requirePlayerModule('playwright-core');
  return chromium.launch({
    executablePath: process.env.SWFRENDER_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
}
