// Makes the page one HTML file that works opened from disk as well as from
// any server: the style and the page's script inline, and the worker's script
// (the engine with its WebAssembly in base64, the zip library and worker.js)
// as a string in the page's script, which starts the worker from a blob. The
// policy allows these two inline parts by their hashes, workers from blobs,
// and nothing else: the file asks nothing of any server, its own included.
// The licences of what is inside go into a comment at the top, so that the
// file handed on alone (on a USB stick, by e-mail) still carries them.
//   node single-file.mjs WEB_DIR OUTPUT [TITLE=NOTICE-FILE...]
//   (WEB_DIR: the folder build; each NOTICE-FILE's text under its TITLE)
import { readFileSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { join } from 'node:path';

const [dir, output, ...notices] = process.argv.slice(2);
const read = (name) => readFileSync(join(dir, name), 'utf8');
const fail = (message) => { console.error(`single-file.mjs: ${message}`); process.exit(1); };

const wasm = readFileSync(join(dir, 'vorn-engine.wasm')).toString('base64');
const workerSource = [
  `self.Module = { wasmBinary: Uint8Array.from(atob('${wasm}'), (c) => c.charCodeAt(0)) };`,
  read('vorn-engine.js'), read('fflate.js'), read('worker.js'),
].join('\n');
// In a string nothing can end the script element early.
const script = `'use strict';\nconst engineWorkerSource = ${JSON.stringify(workerSource).replace(/</g, '\\u003c')};\n${read('app.js')}`;
const style = read('style.css');
for (const [name, text, end] of [['app.js', script, '</script'], ['style.css', style, '</style']]) {
  if (text.toLowerCase().includes(end) || text.includes('<!--')) fail(`${name} holds text that would end its element`);
}
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = `default-src 'none'; script-src ${hash(script)} 'wasm-unsafe-eval'; worker-src blob:; ` +
  `style-src ${hash(style)}; img-src blob: data:; media-src blob:; base-uri 'none'`;

let page = read('index.html');
const replace = (from, to) => {
  if (!page.includes(from)) fail(`index.html no longer holds ${from}`);
  page = page.replace(from, () => to);
};
replace(/<meta http-equiv="Content-Security-Policy" content="[^"]*">/.exec(page)?.[0] ?? 'the policy',
  `<meta http-equiv="Content-Security-Policy" content="${policy}">`);
replace('<link rel="stylesheet" href="style.css">', `<style>${style}</style>`);
// The script runs when the page's elements exist, as the deferred one does.
replace('<script src="app.js" defer></script>\n', '');
replace('</body>', `<script>${script}</script>\n</body>`);
// Nothing in a licence text may end the comment early.
const commentSafe = (text) => text.replace(/--(!?)>/g, '-- $1>').replace(/<!--/g, '< !--');
const noticeTexts = notices.map((pair) => {
  const at = pair.indexOf('=');
  if (at <= 0) fail(`a notice is TITLE=FILE, not ${pair}`);
  return `==== ${pair.slice(0, at)} ====\n\n${commentSafe(readFileSync(pair.slice(at + 1), 'utf8')).trimEnd()}\n`;
});
if (noticeTexts.length > 0) {
  replace('<!DOCTYPE html>\n', `<!DOCTYPE html>\n<!--\n${noticeTexts.join('\n')}-->\n`);
}
writeFileSync(output, page);
