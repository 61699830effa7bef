// The web page end to end, in headless Chromium: the menu, the notices, the
// log, the progress bar, the downloads and the save picker, against the bytes
// of the native converter.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { serve, launch, root, hidePickers, downloaded, idle as pageIdle, nextNotice as pageNotice, players } from './browser.mjs';
import { writeFixtures, native, nativeResampled } from './fixtures.mjs';
import { checkChosenFilesKept } from './save-picker.mjs';

const { unzipSync } = createRequire(join(root, 'web/package.json'))('fflate');

const dir = mkdtempSync(join(tmpdir(), 'vorn-web-test-'));
const downloads = join(dir, 'downloads');
mkdirSync(downloads);
const files = writeFixtures(dir);
const stereoNotice = { caption: 'Input WAV file', kind: 'information',
  text: 'Input WAV file is stereo, we will use only one channel to generate output file.' };
// The release's page: one file, opened from disk as a double click does.
const singleFileUrl = pathToFileURL(join(root, 'build-wasm/page/index.html')).href;
let site, chromium, page;
const pageRequests = [];
const origins = [];  // the page's own servers

before(async () => {
  site = await serve();
  origins.push(site.url);
  chromium = await launch();
  page = await chromium.browser.newPage();
  page.on('request', (request) => pageRequests.push(request.url()));
  page.on('pageerror', (error) => { throw error; });
  const cdp = await chromium.browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
});

after(async () => {
  await chromium?.close();
  site?.server.close();
});

async function openPage({ pickers = false, url = site.url } = {}) {
  if (!pickers) await hidePickers(page);
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
}

const idle = () => pageIdle(page);
const nextNotice = () => pageNotice(page);
const logLines = () => page.$eval('#Memo1', (memo) => memo.value.split('\n'));
// Whether the log holds more than it shows, and shows its last line.
const logView = () => page.$eval('#Memo1', (memo) => ({
  overflows: memo.scrollHeight > memo.clientHeight,
  lastLineShown: memo.scrollTop + memo.clientHeight >= memo.scrollHeight - 1,
}));
// The desktop control's range and position, and what the page's bar shows.
const progress = () => page.$eval('#ProgressBar1', (bar) => ({
  min: Number(bar.dataset.min), max: Number(bar.dataset.max), position: Number(bar.dataset.position),
  shown: bar.value, shownOf: bar.max,
}));

async function selectInput(path, notices = []) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#OpeninputWAVfile1')]);
  await chooser.accept([path]);
  for (const expected of notices) assert.deepEqual(await nextNotice(), expected);
  await idle();
}

async function selectOutput(name) {
  await page.click('#SelectoutputWAVfile1');
  await page.waitForSelector('#SaveDialog1[open]');
  await page.$eval('#saveName', (input, value) => { input.value = value; }, name);
  await page.click('#saveOk');
  await idle();
}

// The bar's last position is the offset of the last block read, not its end.
const lastBlockOffset = (dataLength) => 44 + Math.floor((dataLength - 1) / 1024) * 1024;

test('converts through the file input and a download, as the native converter does', async () => {
  await openPage();
  for (const [name, notices] of [['stereo16.wav', [stereoNotice]], ['float.wav', []]]) {
    const expected = native(files[name], dir);
    await selectInput(files[name], notices);
    const dataLength = readFileSync(files[name]).readUInt32LE(40);
    assert.deepEqual(await progress(), { min: 0, max: dataLength, position: 0, shown: 0, shownOf: dataLength });
    await selectOutput('out-' + name);
    assert.deepEqual(await logLines(), expected.log);
    await page.click('#Convert1');
    await idle();
    assert.deepEqual(await downloaded(downloads, 'out-' + name), expected.bytes);
    // The result line in view, and the player named by its download.
    assert.deepEqual(await logView(), { overflows: true, lastLineShown: true });
    assert.deepEqual(await players(page), [{ shown: 'out-' + name, plays: 'out-' + name }]);
    assert.equal(await page.$eval('#results figcaption a', (a) => a.download), 'out-' + name);
    const bar = await progress();
    assert.equal(bar.position, lastBlockOffset(dataLength));
    assert.equal(bar.shown, lastBlockOffset(dataLength));
  }
});

test('reads a long file in pieces, whether or not the browser streams it into our own buffer', async () => {
  const expected = native(files['long16.wav'], dir);
  // A browser whose File streams are not byte streams (no BYOB reader).
  const withoutByteStreams = await serve(undefined, { prepend: { '/worker.js': `
    ReadableStream.prototype.getReader = ((getReader) => function (options) {
      if (options?.mode === 'byob') throw new TypeError('not a byte stream');
      return getReader.call(this);
    })(ReadableStream.prototype.getReader);` } });
  origins.push(withoutByteStreams.url);
  try {
    for (const [server, name] of [[site, 'out-long-byob.wav'], [withoutByteStreams, 'out-long-pieces.wav']]) {
      await hidePickers(page);
      await page.goto(server.url);
      await page.waitForSelector('body[data-ready]');
      await selectInput(files['long16.wav']);
      await selectOutput(name);
      await page.click('#Convert1');
      await idle();
      assert.deepEqual(await downloaded(downloads, name), expected.bytes, name);
    }
  } finally {
    withoutByteStreams.server.close();
  }
});

test('refuses what the desktop refuses, and goes on working after an escaped error', async () => {
  await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#OpeninputWAVfile1')]);
  await chooser.accept([files['rate48k.wav']]);
  // The resampling mode's question first (its own test has the Yes): No
  // gives the refusal, as always.
  await page.waitForSelector('#question[open]');
  await page.click('#questionNo');
  assert.deepEqual(await nextNotice(), { caption: 'Input WAV file error', kind: 'information',
    text: 'Sample rate must be equal 16000Hz for proper conversion.' });
  await idle();
  assert.deepEqual(await logLines(), ['Chunk size: 16', 'Compression code: 1', 'Number of channels: 1',
    'Sample rate: 48000', 'Block align: 2', 'Bits per sample: 16']);

  // A run with nothing selected.
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(), { caption: 'Input WAV file error', kind: 'information', text: 'Input file not open.' });
  await idle();

  await selectInput(files['nan.wav']);
  await selectOutput('nan-out.wav');
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(), { caption: 'VORN WAV file converter', kind: 'error', text: 'Invalid floating point operation' });
  await idle();
  // Both selections are spent, as after any run.
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(), { caption: 'Input WAV file error', kind: 'information', text: 'Input file not open.' });
  await idle();
  assert.deepEqual(readdirSync(downloads).filter((file) => !file.startsWith('out-')), [],
    'an interrupted run offers no download');


  // A file that is gone by the time of the run: the engine's read error.
  const doomed = join(dir, 'doomed.wav');
  writeFileSync(doomed, readFileSync(files['float.wav']));
  await selectInput(doomed);
  await selectOutput('doomed-out.wav');
  unlinkSync(doomed);
  await page.click('#Convert1');
  assert.deepEqual(await nextNotice(), { caption: 'Input WAV file error', kind: 'information', text: 'File read error' });
  await idle();

  // And the page still converts.
  const expected = native(files['float.wav'], dir);
  await selectInput(files['float.wav']);
  await selectOutput('after-nan.wav');
  await page.click('#Convert1');
  await idle();
  assert.deepEqual(await downloaded(downloads, 'after-nan.wav'), expected.bytes);
});

test('shows the help text of the help window', async () => {
  await openPage();
  await page.click('#Help1');
  await page.waitForSelector('#Form2[open]');
  const help = await page.$eval('#Form2', (dialog) => ({
    caption: dialog.querySelector('#helpCaption').textContent,
    lines: dialog.querySelector('#helpText').value.split('\n'),
  }));
  assert.equal(help.caption, 'Help');
  assert.equal(help.lines.length, 12);
  assert.equal(help.lines[2], 'This application allows you to convert WAV files to 8-bit sample format. In ');
  assert.equal(help.lines[8], 'upload to VORN Repeater Controller.');
  await page.click('#helpClose');
  await idle();
});

test('converts dropped files each on its own, resamples those that need it, and sums the batch up once', async () => {
  await openPage();
  writeFileSync(join(dir, 'notes.txt'), 'not a recording at all\n'.repeat(100));
  files['notes.txt'] = join(dir, 'notes.txt');
  await drop(['stereo16.wav', 'rate48k.wav', 'nan.wav', 'float.wav', 'notes.txt']);
  // One box at the end, none per file; beside each name what the command
  // line would warn of.
  assert.deepEqual(await nextNotice(), { caption: 'VORN WAV file converter', kind: 'information', text: [
    'Converted: 2', '  stereo16.wav', '  float.wav: 3 samples beyond full scale wrapped around',
    'Resampled: 1', '  rate48k.wav: the result is near silence',
    'Refused: 2', '  nan.wav: Invalid floating point operation',
    '  notes.txt: RIFF header field not found. Are you sure that this is a WAV file?'].join('\n') });
  await idle();
  // What a box would have said is in the file's own log lines.
  const log = await logLines();
  assert.ok(log.indexOf(`${stereoNotice.caption}: ${stereoNotice.text}`) > log.indexOf('stereo16.wav'));
  assert.ok(log.indexOf('Resampled to 16000 Hz (libsoxr, very high quality)') > log.indexOf('rate48k.wav'));
  assert.equal(await page.$eval('#results a', (a) => a.download), 'converted.zip');
  await page.click('#results a');
  const zip = await downloaded(downloads, 'converted.zip');
  const entries = unzipSync(zip);
  assert.deepEqual(Object.keys(entries).sort(), ['float.wav', 'rate48k.wav', 'stereo16.wav']);
  for (const name of ['float.wav', 'stereo16.wav']) assert.deepEqual(Buffer.from(entries[name]), native(files[name], dir).bytes);
  assert.deepEqual(Buffer.from(entries['rate48k.wav']), nativeResampled(files['rate48k.wav'], dir).bytes);
  // A player for each converted file, shown with its name; the log ends in view.
  assert.deepEqual(await players(page), ['stereo16.wav', 'rate48k.wav', 'float.wav'].map((name) => ({ shown: name, plays: name })));
  assert.deepEqual(await logView(), { overflows: true, lastLineShown: true });

  // A batch with nothing converted offers nothing, not the batch before.
  await drop(['notes.txt']);
  assert.match((await nextNotice()).text, /^Converted: 0\n/);
  await idle();
  assert.deepEqual(await players(page), []);
  assert.equal(await page.$eval('#results', (results) => results.checkVisibility()), false);
});

// Drops `names` (fixtures, or [shown name, fixture] pairs) on the page.
async function drop(names) {
  const inputs = names.map((name) => {
    const [shown, fixture] = Array.isArray(name) ? name : [name, name];
    return { name: shown, base64: readFileSync(files[fixture]).toString('base64') };
  });
  await page.evaluate((inputs) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of inputs) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, inputs);
}

test('the single file, opened from disk and from a server, says where files stay and converts as the native converter does', async () => {
  const served = await serve(join(root, 'build-wasm/page'));
  origins.push(served.url);
  try {
    for (const [url, suffix] of [[singleFileUrl, 'disk'], [served.url, 'served']]) {
      await openPage({ url });
      assert.equal(await page.$eval('#privacy', (line) => line.checkVisibility() && line.textContent),
        'Your files never leave this computer: they are converted here, in the browser. ' +
        'Drop recordings anywhere on this page to convert them all at once.', url);
      const expected = native(files['stereo16.wav'], dir);
      await selectInput(files['stereo16.wav'], [stereoNotice]);
      await selectOutput(`single-${suffix}.wav`);
      assert.deepEqual(await logLines(), expected.log);
      await page.click('#Convert1');
      await idle();
      assert.deepEqual(await downloaded(downloads, `single-${suffix}.wav`), expected.bytes, url);

      await drop(['float.wav', 'long16.wav']);
      assert.match((await nextNotice()).text, /^Converted: 2\n/);
      await idle();
      assert.equal(await page.$eval('#results a', (a) => a.download), 'converted.zip');
      rmSync(join(downloads, 'converted.zip'), { force: true });
      await page.click('#results a');
      const entries = unzipSync(await downloaded(downloads, 'converted.zip'));
      assert.deepEqual(Object.keys(entries).sort(), ['float.wav', 'long16.wav']);
      for (const name of ['float.wav', 'long16.wav']) assert.deepEqual(Buffer.from(entries[name]), native(files[name], dir).bytes);
    }
    assert.deepEqual(served.requests, ['/'], 'everything is inside the one file');
  } finally {
    served.server.close();
  }
});

test('dropped files whose names differ at most in case give one zip entry, and the later ones are refused', async () => {
  await openPage();
  // A zip unpacked on Windows or a FAT stick folds case: these three are one name there.
  await drop([['Prompt.wav', 'float.wav'], ['prompt.WAV', 'long16.wav'], ['other.wav', 'stereo16.wav'], ['Prompt.wav', 'long16.wav']]);
  assert.deepEqual((await nextNotice()).text.split('\n').slice(-3), ['Refused: 2',
    '  prompt.WAV: Prompt.wav, dropped before it, has the same name in the zip',
    '  Prompt.wav: Prompt.wav, dropped before it, has the same name in the zip']);
  await idle();
  rmSync(join(downloads, 'converted.zip'), { force: true });
  await page.click('#results a');
  const zip = await downloaded(downloads, 'converted.zip');
  // The entry count of the zip's end record: unzipping keeps one of two equal names.
  assert.equal(zip.readUInt16LE(zip.length - 22 + 10), 2);
  const entries = unzipSync(zip);
  assert.deepEqual(Object.keys(entries).sort(), ['Prompt.wav', 'other.wav']);
  assert.deepEqual(Buffer.from(entries['Prompt.wav']), native(files['float.wav'], dir).bytes);
  assert.deepEqual(Buffer.from(entries['other.wav']), native(files['stereo16.wav'], dir).bytes);
  // Each refusal follows the name of the file it refuses.
  const log = await logLines();
  const refused = log.flatMap((line, i) => (line.startsWith('not converted') ? [[log[i - 1], line]] : []));
  assert.deepEqual(refused, [
    ['prompt.WAV', 'not converted: Prompt.wav, dropped before it, has the same name in the zip'],
    ['Prompt.wav', 'not converted: Prompt.wav, dropped before it, has the same name in the zip'],
  ]);
});

test('with the file-system pickers: the same-file guard, and a chosen file replaced only by a complete run', async () => {
  await page.goto('about:blank');
  await openPage({ pickers: true });
  await checkChosenFilesKept(page, { input: readFileSync(files['float.wav']), nan: readFileSync(files['nan.wav']),
    converted: native(files['float.wav'], dir).bytes });
});

test('asks nothing of any server but its own', () => {
  const foreign = pageRequests.filter((url) => !origins.some((origin) => url.startsWith(origin)) && !url.startsWith('blob:') &&
    !url.startsWith('data:') && url !== 'about:blank' && url !== singleFileUrl);
  assert.deepEqual(foreign, []);
  for (const file of ['/index.html', '/app.js', '/worker.js', '/vorn-engine.js', '/vorn-engine.wasm', '/fflate.js']) {
    assert.ok(site.requests.includes(file === '/index.html' ? '/' : file), file);
  }
});
