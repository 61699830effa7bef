// The engine's thread. It runs the commands the page sends, one at a time, and
// posts everything they show (log lines, progress, notices, output bytes) back
// in the order the engine produced it.
// The engine's script declares its names globally; ours stay in here.
(() => {
'use strict';

// Progress positions arrive once per 1024-byte block; the page needs only
// enough of them to move the bar smoothly.
const PROGRESS_INTERVAL_MS = 40;
// Output bytes travel to the page in pieces of this size.
const CHUNK_SIZE = 256 * 1024;

let pendingPosition = null;
let lastPositionPost = 0;
// During a batch of dropped files the log keeps every file's lines (the
// engine writes their notices into it).
let keepLog = false;
let title = '';
// The input's answers of the engine (vorn_select_input), from its page text.
let answers = null;
// The question's replies: the first is Yes, the last No.
let yes = null;
let no = null;
// Commands that arrive while the engine is still loading wait for it.
let ready = false;
const early = [];

function flushProgress() {
  if (pendingPosition === null) return;
  postMessage({ type: 'progress', which: 2, value: pendingPosition });
  pendingPosition = null;
  lastPositionPost = performance.now();
}

// In the single-file page the engine is part of this script, ahead of it,
// and its settings already hold the WebAssembly binary.
self.Module = Object.assign(self.Module ?? {}, {
  page: {
    notice(text, caption, escaped) {
      flushProgress();
      postMessage({ type: 'notice', text, caption, escaped });
    },
    clearLog() {
      if (!keepLog) postMessage({ type: 'clearLog' });
    },
    addLogLine(line) {
      postMessage({ type: 'log', line });
    },
    progress(which, value) {
      if (which !== 2) {
        flushProgress();
        postMessage({ type: 'progress', which, value });
        return;
      }
      pendingPosition = value;
      if (performance.now() - lastPositionPost >= PROGRESS_INTERVAL_MS) flushProgress();
    },
  },
  onRuntimeInitialized() {
    ready = true;
    const text = JSON.parse(UTF8ToString(Module._vorn_page_text()));
    title = text.title;
    answers = text.answers;
    yes = text.replies[0].reply;
    no = text.replies[text.replies.length - 1].reply;
    postMessage({ type: 'ready', text });
    for (const message of early.splice(0)) enqueue(message);
  },
});

if (typeof FS === 'undefined') importScripts('vorn-engine.js', 'fflate.js');

// An output of the engine (BrowserFiles.cpp) is a number here, whose bytes
// go to `deliver` in pieces, each with its offset in the file; `closed` is
// called when the engine closes it. A piece is a view of one buffer that is
// filled again afterwards: `deliver` copies what it keeps, so a run leaves no
// garbage behind it.
let nextSink = 0;
const sinks = new Map();
function createSink(deliver, closed) {
  const id = ++nextSink;
  const piece = new Uint8Array(CHUNK_SIZE);
  let filled = 0;
  let start = 0;  // the file offset of the piece's first byte
  const flush = () => {
    if (filled !== 0) deliver(piece.subarray(0, filled), start);
    start += filled;
    filled = 0;
  };
  sinks.set(id, {
    write(offset, bytes) {
      // A write elsewhere than where the piece ends (the header's sizes,
      // written last) starts a piece of its own.
      if (offset !== start + filled) {
        flush();
        start = offset;
      }
      let done = 0;
      while (done < bytes.length) {
        const n = Math.min(bytes.length - done, CHUNK_SIZE - filled);
        piece.set(bytes.subarray(done, done + n), filled);
        filled += n;
        done += n;
        if (filled === CHUNK_SIZE) flush();
      }
    },
    close() {
      flush();
      sinks.delete(id);
      closed();
    },
  });
  return id;
}
self.Module.page.sinkWrite = (id, offset, pointer, count) =>
  sinks.get(id).write(offset, HEAPU8.subarray(pointer, pointer + count));
self.Module.page.sinkClose = (id) => sinks.get(id).close();

// The input's bytes, fetched from the File ahead of the engine's reads into
// one buffer that is reused: the engine's read of bytes that are not here
// suspends the run until `fileFetch` has brought them (BrowserFiles.cpp). The File is read as a stream, which
// browsers serve far faster than a worker's synchronous reads; where the
// stream takes our own buffer (a byte stream's BYOB reader), it is read into
// one scratch buffer that goes back and forth, since a fresh piece per read
// is garbage that the tab holds on to until it collects it.
const READ_AHEAD = 1024 * 1024;
const SCRATCH_SIZE = 256 * 1024;
const held = {
  blob: null, start: 0, length: 0, bytes: new Uint8Array(READ_AHEAD),
  // The File's stream, where it stands, and the part of its last piece not
  // yet copied into `bytes`.
  reader: null, byob: false, scratch: new Uint8Array(SCRATCH_SIZE), next: 0, spare: null,
  failed: false,
};
function forget() {
  held.reader?.cancel().catch(() => {});
  Object.assign(held, { blob: null, start: 0, length: 0, reader: null, next: 0, spare: null, failed: false });
}
function openReader(blob, at) {
  const stream = blob.slice(at).stream();
  try {
    held.reader = stream.getReader({ mode: 'byob' });
    held.byob = true;
  } catch {
    // Not a byte stream in this browser: it hands out pieces of its own.
    held.reader = stream.getReader();
    held.byob = false;
  }
  held.next = at;
}
// The next piece of the File's stream, at most `most` bytes.
async function readPiece(most) {
  if (!held.byob) return held.reader.read();
  // The buffer is handed to the stream and comes back in the answer; one
  // left with a reader that was cancelled mid-read is replaced.
  if (held.scratch.buffer.byteLength === 0) held.scratch = new Uint8Array(SCRATCH_SIZE);
  const answer = await held.reader.read(held.scratch.subarray(0, Math.min(most, SCRATCH_SIZE)));
  if (answer.value) held.scratch = new Uint8Array(answer.value.buffer);
  return answer;
}
const holds = (blob, position, end) =>
  held.blob === blob && position >= held.start && end <= held.start + held.length;

async function fill(blob, position, end) {
  if (held.blob !== blob || position < held.start || position > held.start + held.length) {
    forget();
    Object.assign(held, { blob, start: position });
  } else {
    // Keep what is left of the bytes already here.
    held.bytes.copyWithin(0, position - held.start, held.length);
    held.length -= position - held.start;
    held.start = position;
  }
  if (held.bytes.length < end - position) {
    const larger = new Uint8Array(end - position);
    larger.set(held.bytes.subarray(0, held.length));
    held.bytes = larger;
  }
  const target = Math.min(blob.size, position + held.bytes.length);
  try {
    while (held.start + held.length < target) {
      const at = held.start + held.length;
      if (!held.spare || held.next !== at) {
        if (!held.reader || held.next !== at) {
          held.reader?.cancel().catch(() => {});
          openReader(blob, at);
        }
        const { done, value } = await readPiece(target - at);
        // A File that ends early has changed since it was chosen.
        if (done) throw new Error('short');
        held.spare = value;
      }
      const n = Math.min(held.spare.length, target - at);
      held.bytes.set(held.spare.subarray(0, n), held.length);
      held.length += n;
      held.next = at + n;
      held.spare = n < held.spare.length ? held.spare.subarray(n) : null;
    }
  } catch (error) {
    // The file changed or went away since it was chosen: the read that
    // wanted these bytes fails, as the engine knows it from disk.
    held.failed = true;
  }
}

// The Files the engine reads, by number: the input of each state.
const files = new Map();
let nextFile = 0;
const NOT_HELD = -1;
const FAILED = -2;
self.Module.page.fileSize = (id) => files.get(id).size;
// Copies the bytes at `offset` into the engine's memory if they are here.
self.Module.page.fileRead = (id, offset, pointer, count) => {
  const blob = files.get(id);
  const end = Math.min(offset + count, blob.size);
  if (end <= offset) return 0;
  if (!holds(blob, offset, end)) return held.blob === blob && held.failed ? FAILED : NOT_HELD;
  HEAPU8.set(held.bytes.subarray(offset - held.start, end - held.start), pointer);
  return end - offset;
};
self.Module.page.fileFetch = (id, offset, count) => {
  const blob = files.get(id);
  return fill(blob, offset, Math.min(offset + count, blob.size));
};

// The input File of each state, with the name its source answers to.
const inputs = { 0: null, 1: null };
function addInput(dropped, file) {
  const id = ++nextFile;
  files.set(id, file);
  const previous = inputs[dropped];
  inputs[dropped] = { id, name: '/input/' + id + '/' + file.name };
  return { ...inputs[dropped], previous };
}
function dropInput(input) {
  if (!input) return;
  if (held.blob === files.get(input.id)) forget();
  files.delete(input.id);
}

// The engine's commands, each of which may be suspended while a read's bytes
// are fetched; only one may be under way at a time.
const command = (name, ...args) =>
  ccall(name, 'number', args.map((arg) => typeof arg === 'string' ? 'string' : 'number'), args, { async: true });

function convert(dropped) {
  // The run reads the file as it is now, not what inspection fetched.
  forget();
  return command('vorn_convert', dropped);
}

// A worker has no audio decoder: the page decodes a file for it and hands
// back the samples as a float WAV at the file's own rate (null when the
// browser cannot decode it either).
const decodings = new Map();
let nextDecoding = 0;
function decodeOnPage(file) {
  const id = ++nextDecoding;
  postMessage({ type: 'decode', id, file });
  return new Promise((resolve) => decodings.set(id, resolve));
}
// The decoded file takes the place of the input of the state; the original
// is returned, for the caller to let go of.
function useDecoded(dropped, file, wav) {
  return addInput(dropped, new File([wav], file.name + '.wav', { type: 'audio/wav' })).previous;
}
async function selectInput(dropped, file) {
  const { id, name, previous } = addInput(dropped, file);
  const answer = await command('vorn_select_input', dropped, id, name);
  // The engine has let go of the earlier file by now.
  dropInput(previous);
  return answer;
}

// The reply to the engine's question about the input of the state: true
// when it is then taken.
const answerQuestion = async (dropped, reply) => (await command('vorn_answer', dropped, reply)) === 1;
// The page decoded the input of the state: the engine's question about the
// decoded copy, or its refusal. The engine reads the original's first bytes
// too, to name the format that was decoded.
async function offerDecoded(dropped, file, wav) {
  const original = useDecoded(dropped, file, wav);
  try {
    return await command('vorn_offer_decoded', dropped, inputs[dropped].id, inputs[dropped].name, file.name);
  } finally {
    dropInput(original);
  }
}
const question = (dropped) => UTF8ToString(Module._vorn_question(dropped));

async function run(message) {
  let result = {};
  switch (message.cmd) {
    case 'input':
    {
      const answer = await selectInput(0, message.file);
      result.ok = answer === answers.accepted;
      // The engine's question, which the page asks; or the page decodes the
      // file first.
      if (answer === answers.question) result.question = question(0);
      if (answer === answers.frontEndMayDecode) result.browserDecodes = true;
      break;
    }
    case 'offerDecoded':
      // A file the page decoded comes as a float WAV.
      if (await offerDecoded(0, message.file, message.decoded) === answers.question) result.question = question(0);
      break;
    case 'answer':
      result.ok = await answerQuestion(0, message.reply ?? no);
      break;
    case 'output': {
      if (message.sameAsInput && inputs[0] && Module._vorn_input_open(0)) {
        // The page found that the save picker chose the input itself: the
        // engine's own guard sees the same file.
        result.ok = await command('vorn_select_output_named', 0, inputs[0].name);
      } else if (message.refused) {
        // The browser would not let us write there: the engine's open fails.
        result.ok = await command('vorn_select_output', 0, 0);
      } else {
        // Each piece goes as a blob, whose bytes leave the tab for the
        // browser's blob store.
        const sink = createSink(
          (bytes, at) => postMessage({ type: 'chunk', sink, at, piece: new Blob([bytes]) }),
          () => postMessage({ type: 'sinkClosed', sink }));
        result.sink = sink;
        result.ok = await command('vorn_select_output', 0, sink);
      }
      break;
    }
    case 'convert':
      result.ok = await convert(0);
      break;
    case 'drop':
      result = await convertDropped(message.files, message.finish);
      break;
  }
  flushProgress();
  postMessage({ type: 'done', cmd: message.cmd, id: message.id, ...result });
}

// Puts a copy of `bytes` at offset `at` of the file that `pieces` make up:
// at its end, or over bytes written earlier (a header written last).
function place(pieces, bytes, at) {
  let start = 0;
  for (const piece of pieces) {
    const from = Math.max(at, start);
    const to = Math.min(at + bytes.length, start + piece.length);
    if (from < to) piece.set(bytes.subarray(from - at, to - at), from - start);
    start += piece.length;
  }
  if (at + bytes.length > start) pieces.push(bytes.slice(Math.max(start - at, 0)));
}

// Each dropped file is converted on its own, as the command line does with a
// batch: the same checks, one output per accepted file, and a file that the
// plain mode refuses only for its format is resampled. One file comes back
// as it is, several as one zip; one summary at the end, the engine's, says
// what became of each file, with its warnings, naming the refused ones and why.
async function convertDropped(files, finish) {
  const previews = [];
  const zipParts = [];
  const zip = files.length > 1 ? new fflate.Zip((error, data) => { if (!error) zipParts.push(data); }) : null;
  keepLog = false;
  // Which files may have their zip entry, decided for all before the first.
  Module._vorn_batch_clear();
  // Finished prompts: every file as -R --finish makes it.
  Module._vorn_batch_finish(finish ? 1 : 0);
  for (const file of files) ccall('vorn_batch_add', null, ['string'], [file.name]);
  for (const [index, file] of files.entries()) {
    if (index === 0) postMessage({ type: 'clearLog' });
    keepLog = true;
    postMessage({ type: 'log', line: file.name });
    const refusal = UTF8ToString(Module._vorn_batch_refusal(index));
    if (refusal) {
      postMessage({ type: 'log', line: refusal });
      continue;
    }
    const { output, pieces } = await convertOne(index, file);
    if (!output) continue;
    // Each output as a blob of its own too, for the page's player.
    previews.push({ name: output, blob: new Blob(pieces, { type: 'audio/wav' }) });
    if (zip) {
      const entry = new fflate.ZipDeflate(output, { level: 6 });
      zip.add(entry);
      pieces.forEach((piece, i) => entry.push(piece, i === pieces.length - 1));
      if (pieces.length === 0) entry.push(new Uint8Array(0), true);
    }
  }
  keepLog = false;
  dropInput(inputs[1]);
  inputs[1] = null;
  const summary = UTF8ToString(Module._vorn_batch_summary());
  postMessage({ type: 'notice', text: summary, caption: title, escaped: false });
  const result = { summary, previews };
  if (previews.length === 0) return result;
  if (!zip) return { ...result, ...previews[0] };
  zip.end();
  return { ...result, name: 'converted.zip', blob: new Blob(zipParts, { type: 'application/zip' }) };
}

// Dropped file `index`: its output's name and bytes, or no output when it
// was refused or its run failed (the engine keeps which, for the summary).
async function convertOne(index, file) {
  let answer = await selectInput(1, file);
  if (answer === answers.frontEndMayDecode) {
    const wav = await decodeOnPage(file);
    if (!wav) {
      await answerQuestion(1, no);
      return {};
    }
    answer = await offerDecoded(1, file, wav);
  }
  // A batch asks nothing: what the resampling mode reads, it takes (and
  // finishes, when the batch finishes every file).
  if (answer === answers.question && !await answerQuestion(1, yes)) return {};
  if (answer !== answers.accepted && answer !== answers.question) return {};
  const pieces = [];
  const sink = createSink((bytes, at) => place(pieces, bytes, at), () => {});
  if (!await command('vorn_select_output', 1, sink)) return {};
  if (!await convert(1)) return {};
  return { output: UTF8ToString(Module._vorn_batch_entry(index)), pieces };
}

let queue = Promise.resolve();
// A command that fails in the script reaches the page as an escaped error,
// and the next command still runs.
const enqueue = (message) => {
  queue = queue.then(() => run(message)).catch((error) => setTimeout(() => { throw error; }));
};
onmessage = (event) => {
  // The answer to a decoding goes to the command that waits for it.
  if (event.data.cmd === 'decoded') {
    decodings.get(event.data.id)?.(event.data.wav);
    decodings.delete(event.data.id);
  } else if (ready) enqueue(event.data);
  else early.push(event.data);
};
})();
