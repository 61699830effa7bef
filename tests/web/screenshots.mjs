// Pictures of the web page for the README: after a conversion, with a notice,
// with the resampling question, and with the help. Usage: node tests/web/screenshots.mjs (build-wasm/web built).
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch, root, hidePickers } from './browser.mjs';
import { writeFixtures, writeRecordings } from './fixtures.mjs';

const shotsDir = mkdtempSync(join(tmpdir(), 'vorn-web-shots-'));
const files = writeFixtures(shotsDir);
const recordings = writeRecordings(shotsDir);
const shot = (page, name) => page.screenshot({ path: join(root, 'docs/screenshots', name) });
const idle = (page) => page.waitForFunction(() => !document.body.classList.contains('busy'));

const site = await serve();
const chromium = await launch({ width: 600, height: 340 });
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
  await page.click('#SelectoutputWAVfile1');
  await page.waitForSelector('#SaveDialog1[open]');
  await page.$eval('#saveName', (name) => { name.value = 'announcement-8bit.wav'; });
  await page.click('#saveOk');
  await idle(page);
  await page.click('#Convert1');
  await idle(page);
  // The player shows the result's length once it has read its header.
  await page.waitForFunction(() => document.querySelector('#results audio')?.readyState >= 1);
  await shot(page, 'web-main.png');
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
} finally {
  await chromium.close();
  site.server.close();
}
