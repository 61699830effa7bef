// The release's single-file page opened from disk in Firefox, which has
// neither the file-system pickers nor Chromium's download control: the files
// are dropped, and the converted bytes are read from the blob the page offers.
// Served, the page also writes through file-system handles as it would
// through the pickers of other browsers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { launchFirefox, root, serve } from './browser.mjs';
import { writeFixtures, native, nativeResampled, writeRaw } from './fixtures.mjs';
import { checkChosenFilesKept } from './save-picker.mjs';

const { unzipSync } = createRequire(join(root, 'web/package.json'))('fflate');
const dir = mkdtempSync(join(tmpdir(), 'vorn-web-firefox-'));
const files = { ...writeFixtures(dir), 'raw.wav': writeRaw(dir, 'raw.wav') };
const pageUrl = pathToFileURL(join(root, 'build-wasm/page/index.html')).href;
let firefox, page;
const requests = [];
const errors = [];

before(async () => {
  firefox = await launchFirefox();
  page = await firefox.browser.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  // Every blob the page makes a URL of, by its URL: the worker's script, the offered file, the players' files.
  await page.evaluateOnNewDocument(() => {
    window.offered = new Map();
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = createObjectURL(blob);
      window.offered.set(url, blob);
      return url;
    };
  });
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready]');
});

after(() => firefox?.close());

// Drops the fixtures `names` and returns the name and bytes the page offers.
// The bytes travel in base64: as arrays of numbers, a megabyte takes
// WebDriver BiDi seconds.
async function dropAndTake(names) {
  const inputs = names.map((name) => ({ name, base64: readFileSync(files[name]).toString('base64') }));
  const offered = await page.evaluate(async (inputs) => {
    const results = document.getElementById('results');
    results.replaceChildren();
    const transfer = new DataTransfer();
    for (const { name, base64 } of inputs) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    // The batch's summary is dismissed; then the results are offered.
    while (!results.querySelector('a')) {
      if (document.getElementById('notice').open) document.getElementById('noticeOk').click();
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const dataUrl = await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsDataURL(window.offered.get(results.querySelector('a').href));
    });
    return { name: results.querySelector('a').download, base64: dataUrl.slice(dataUrl.indexOf(',') + 1) };
  }, inputs);
  return { name: offered.name, bytes: Buffer.from(offered.base64, 'base64') };
}

test('opened from disk, the one file converts dropped files as the native converter does', async () => {
  assert.equal(await page.$eval('#privacy', (line) => line.checkVisibility() && line.textContent),
    'Your files never leave this computer: they are converted here, in the browser. ' +
    'Drop recordings anywhere on this page to convert them all at once.');
  const single = await dropAndTake(['float.wav']);
  assert.equal(single.name, 'float.wav');
  assert.deepEqual(single.bytes, native(files['float.wav'], dir).bytes);

  const zip = await dropAndTake(['long16.wav', 'float.wav']);
  assert.equal(zip.name, 'converted.zip');
  const entries = unzipSync(zip.bytes);
  assert.deepEqual(Object.keys(entries).sort(), ['float.wav', 'long16.wav']);
  for (const name of ['float.wav', 'long16.wav']) assert.deepEqual(Buffer.from(entries[name]), native(files[name], dir).bytes);
  assert.deepEqual(errors, []);
});

test('with "Finish for the air" ticked, a dropped recording becomes the prompt -R --finish makes', async () => {
  await page.click('#finishDropped');
  try {
    const finished = await dropAndTake(['raw.wav']);
    assert.equal(finished.name, 'raw.wav');
    assert.deepEqual(finished.bytes, nativeResampled(files['raw.wav'], dir, ['--finish']).bytes);
    const log = await page.$eval('#Memo1', (memo) => memo.value.split('\n'));
    assert.ok(log.some((line) => line.startsWith('Final loudness (LUFS): ')), log.join('\n'));
  } finally {
    await page.click('#finishDropped');
  }
  assert.deepEqual(errors, []);
});

// Firefox has the origin's private file system but no pickers, and a page
// opened from disk has no such file system: the page comes from a server.
test('from a server, with file-system handles: a chosen file is replaced only by a complete run', async () => {
  const served = await serve(join(root, 'build-wasm/page'));
  const pickerPage = await firefox.browser.newPage();
  try {
    await pickerPage.goto(served.url);
    await pickerPage.waitForSelector('body[data-ready]');
    await checkChosenFilesKept(pickerPage, { input: readFileSync(files['float.wav']), nan: readFileSync(files['nan.wav']),
      converted: native(files['float.wav'], dir).bytes });
  } finally {
    await pickerPage.close();
    served.server.close();
  }
});

test('asks for nothing but the file itself', () => {
  assert.deepEqual(requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')), []);
});
