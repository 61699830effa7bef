// Pictures of the web page for the README: with a notice, with the resampling
// question, with the help, after a dropped batch, and after a batch made
// finished prompts ("Finish for the air" ticked). Usage: node tests/web/screenshots.mjs (build-wasm/web built).
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch, root, hidePickers } from './browser.mjs';
import { wav, writeFixtures, writeRecordings, writeRaw } from './fixtures.mjs';

const shotsDir = mkdtempSync(join(tmpdir(), 'vorn-web-shots-'));
const files = writeFixtures(shotsDir);
const recordings = writeRecordings(shotsDir);
// A station ID as a 16 kHz recording: two seconds of a tone that fades out.
const stationId = join(shotsDir, 'station-id.wav');
writeFileSync(stationId, wav({ channels: 1, samples: Int16Array.from({ length: 32000 },
  (_, i) => Math.round(20000 * (1 - i / 32000) * Math.sin(2 * Math.PI * 880 * i / 16000))) }));
const shot = (page, name) => page.screenshot({ path: join(root, 'docs/screenshots', name) });
const idle = (page) => page.waitForFunction(() => !document.body.classList.contains('busy'));
// Drops [name, path] pairs on the page, as files dragged from a folder.
const drop = (page, named) => page.evaluate((inputs) => {
  const transfer = new DataTransfer();
  for (const { name, base64 } of inputs) {
    transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
  }
  document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
}, named.map(([name, path]) => ({ name, base64: readFileSync(path).toString('base64') })));

const site = await serve();
const chromium = await launch({ width: 600, height: 370 });
try {
  const page = await chromium.browser.newPage();
  await hidePickers(page);
  await page.goto(site.url);
  await page.waitForSelector('body[data-ready]');

  const chooseInput = async (path) => {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#OpeninputWAVfile1')]);
    await chooser.accept([path]);
  };
  await chooseInput(files['stereo16.wav']);
  await page.waitForSelector('#notice[open]');
  await shot(page, 'web-notice.png');
  await page.click('#noticeOk');
  await idle(page);
  // The prompt converted through the menu, behind the question and the help.
  await page.click('#SelectoutputWAVfile1');
  await page.waitForSelector('#SaveDialog1[open]');
  await page.$eval('#saveName', (name) => { name.value = 'announcement-8bit.wav'; });
  await page.click('#saveOk');
  await idle(page);
  await page.click('#Convert1');
  await idle(page);
  await page.waitForFunction(() => document.querySelector('#results audio')?.readyState >= 1);
  // A phone's recording: the question; No, then the refusal as always.
  await chooseInput(recordings.mp3);
  await page.waitForSelector('#question[open]');
  await shot(page, 'web-question.png');
  await page.click('#questionNo');
  await page.waitForSelector('#notice[open]');
  await page.click('#noticeOk');
  await idle(page);
  await page.click('#Help1');
  await page.waitForSelector('#Form2[open]');
  await shot(page, 'web-help.png');
  await page.click('#helpClose');
  await idle(page);
  // A batch dropped on the page: a phone's and a recorder's recordings,
  // which are resampled, and a 16 kHz prompt. The window grows by a player
  // for each.
  await page.setViewport({ width: 600, height: 460 });
  await drop(page, [['phone-48k.mp3', recordings.mp3], ['recorder.flac', recordings.flac],
    ['station-id.wav', stationId]]);
  await page.waitForSelector('#notice[open]');
  await page.click('#noticeOk');
  await idle(page);
  // Each player shows its file's length once it has read its header.
  await page.waitForFunction(() => [...document.querySelectorAll('#results audio')].every((player) => player.readyState >= 1));
  await shot(page, 'web-main.png');
  // The same recordings as finished prompts, with a raw one: the log ends
  // with what each stage did to the last.
  await page.click('#finishDropped');
  await drop(page, [['phone-48k.mp3', recordings.mp3], ['station-id-raw.wav', writeRaw(shotsDir, 'station-id-raw.wav')]]);
  await page.waitForSelector('#notice[open]');
  await page.click('#noticeOk');
  await idle(page);
  await page.waitForFunction(() => [...document.querySelectorAll('#results audio')].every((player) => player.readyState >= 1));
  await shot(page, 'web-finish.png');
} finally {
  await chromium.close();
  site.server.close();
}
