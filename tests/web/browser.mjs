// Shared by the page's end-to-end test, its screenshots and its benchmark: a
// static server for build-wasm/web on 127.0.0.1, and the system's Chromium
// under puppeteer-core, kept off every network but that server.
import { createServer } from 'node:http';
import { createReadStream, existsSync, mkdtempSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const root = normalize(join(fileURLToPath(import.meta.url), '../../..'));
const require = createRequire(join(root, 'web/package.json'));
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.LICENSE': 'text/plain',
};

// Serves `dir`; `requests` collects every path asked for. `prepend` puts a
// script's text before a served script (by path), to take a feature away.
export async function serve(dir = join(root, 'build-wasm/web'), { prepend = {} } = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(path);
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    if (prepend[path] !== undefined) response.write(prepend[path] + '\n');
    createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, requests, url: `http://127.0.0.1:${server.address().port}/` };
}

// Anything the browser would send elsewhere comes here instead, and is
// refused and written down.
async function trap() {
  const escaped = [];
  const server = createServer((request, response) => {
    escaped.push(`${request.method} ${request.url}`);
    response.writeHead(403).end();
  });
  server.on('connect', (request, socket) => {
    escaped.push(`CONNECT ${request.url}`);
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, escaped };
}

export async function launch({ width = 640, height = 480 } = {}) {
  const proxy = await trap();
  const profile = mkdtempSync(join(tmpdir(), 'vorn-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    defaultViewport: { width, height },
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--proxy-server=http://127.0.0.1:${proxy.server.address().port}`,
      // Loopback goes direct; everything else meets the trap.
      '--proxy-bypass-list=127.0.0.1',
    ],
  });
  const close = async () => {
    await browser.close();
    proxy.server.close();
  };
  return { browser, escaped: proxy.escaped, profile, close };
}

// Debian's Firefox ESR, driven over WebDriver BiDi, for the page opened from
// disk. Firefox does not start a network connection of its own under the
// settings puppeteer gives it.
export async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: mkdtempSync(join(tmpdir(), 'vorn-firefox-')),
  });
  return { browser, close: () => browser.close() };
}

// The page as a browser without the file-system pickers shows it (Firefox,
// Safari): a file input, and a file name asked for and downloaded.
export function hidePickers(page) {
  return page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'showOpenFilePicker', { value: undefined });
    Object.defineProperty(window, 'showSaveFilePicker', { value: undefined });
  });
}

// The bytes of a finished download in `dir`.
export async function downloaded(dir, name) {
  const path = join(dir, name);
  const finished = () => existsSync(path) && !readdirSync(dir).some((file) => file.endsWith('.crdownload'));
  for (let i = 0; i < 400 && !finished(); ++i) await new Promise((resolve) => setTimeout(resolve, 50));
  return readFileSync(path);
}

// The page has ended its command and shows no box.
export const idle = (page) =>
  page.waitForFunction(() => !document.body.classList.contains('busy') && !document.querySelector('dialog[open]'));

// The notice the page shows next, dismissed with OK.
export async function nextNotice(page) {
  await page.waitForSelector('#notice[open]');
  const [serial, notice] = await page.$eval('#notice', (dialog) => [dialog.dataset.serial, {
    caption: dialog.querySelector('#noticeCaption').textContent,
    text: dialog.querySelector('#noticeText').textContent,
    kind: dialog.dataset.kind,
  }]);
  await page.click('#noticeOk');
  // Closed, or already showing the next notice.
  await page.waitForFunction((serial) => {
    const dialog = document.getElementById('notice');
    return !dialog.open || dialog.dataset.serial !== serial;
  }, {}, serial);
  return notice;
}

// What the page shows under the log: each player with the name shown beside
// it, and the name of the file it plays.
export const players = (page) => page.$$eval('#results figure', (rows) => rows.filter((row) => row.checkVisibility()).map((row) => {
  const caption = row.querySelector('figcaption');
  const seen = caption.checkVisibility() && caption.getBoundingClientRect().width > 0;
  return { shown: seen ? caption.textContent : null, plays: row.querySelector('audio').dataset.name };
}));
