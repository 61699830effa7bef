// WAV inputs for the page's tests, and what the native converter makes of them.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { root } from './browser.mjs';

export const nativeCli = process.env.VORN_NATIVE_CLI ?? join(root, 'build/bin/vorn-wav-convert');

// A canonical 44-byte-header WAV around `samples` (an Int16Array or Float32Array,
// frames interleaved).
export function wav({ channels, rate = 16000, samples }) {
  const bits = samples.BYTES_PER_ELEMENT * 8;
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(bits === 32 ? 3 : 1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * bits / 8, 28);
  header.writeUInt16LE(channels * bits / 8, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

export function writeFixtures(dir) {
  // Stereo 16-bit: a ramp over the whole range in the first channel, noise in
  // the second (which must not matter). 2500 frames: ten blocks, the last partial.
  const stereo = new Int16Array(2 * 2500);
  for (let i = 0; i < 2500; ++i) {
    stereo[2 * i] = -32768 + Math.round(i * 65535 / 2499);
    stereo[2 * i + 1] = (i * 7919) % 65536 - 32768;
  }
  // Float mono: the values whose bytes are easy to get wrong (wrapping beyond
  // +-1, the tiny negatives, -0), then a sine.
  const special = [0, -0, 1, -1, 0.5, 1.5, -1.5, 2, -2.7e-20, -2.8e-20, 1e-30, -1e-30, 0.999, -0.999];
  const float = new Float32Array(3000);
  float.set(special);
  for (let i = special.length; i < float.length; ++i) float[i] = Math.sin(i / 10) * 0.9;
  // A NaN in the third block.
  const nan = new Float32Array(1000).fill(0.25);
  nan[600] = NaN;
  // Long 16-bit mono: more than the worker reads ahead at once, several
  // output pieces, and a length that is no multiple of any piece.
  const long = new Int16Array(800500);
  for (let i = 0; i < long.length; ++i) long[i] = (i * 2654435761) % 65536 - 32768;
  const files = {
    'long16.wav': wav({ channels: 1, samples: long }),
    'stereo16.wav': wav({ channels: 2, samples: stereo }),
    'float.wav': wav({ channels: 1, samples: float }),
    'nan.wav': wav({ channels: 1, samples: nan }),
    'rate48k.wav': wav({ channels: 1, rate: 48000, samples: new Int16Array(2000) }),
  };
  const paths = {};
  for (const [name, bytes] of Object.entries(files)) {
    paths[name] = join(dir, name);
    writeFileSync(paths[name], bytes);
  }
  return paths;
}

// The native converter's output bytes and log lines for `input`.
export function native(input, dir) {
  const output = join(dir, 'native-' + input.split('/').pop());
  const log = execFileSync(nativeCli, [input, output], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  return { bytes: readFileSync(output), log: log.trimEnd().split('\n') };
}

// Recordings as phones and recorders make them, which the plain mode refuses
// and the resampling mode takes: a 44.1 kHz 24-bit stereo WAV (a chord that
// moves, so that every step of the resampler shows), a FLAC of it made by
// sox, and a 48 kHz MP3 made by ffmpeg.
export function writeRecordings(dir) {
  const rate = 44100;
  const frames = Math.round(rate * 1.3);
  const data = Buffer.alloc(frames * 6);
  for (let i = 0; i < frames; ++i) {
    const t = i / rate;
    const left = 0.45 * Math.sin(2 * Math.PI * 440 * t) + 0.2 * Math.sin(2 * Math.PI * 3100 * t * (1 + t));
    const right = 0.4 * Math.sin(2 * Math.PI * 660 * t) + 0.1 * Math.sin(2 * Math.PI * 7000 * t);
    data.writeIntLE(Math.round(left * 8388607), i * 6, 3);
    data.writeIntLE(Math.round(right * 8388607), i * 6 + 3, 3);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 6, 28);
  header.writeUInt16LE(6, 32);
  header.writeUInt16LE(24, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  const paths = {
    wav: join(dir, 'recorder-44k-24bit.wav'),
    flac: join(dir, 'recorder.flac'),
    mp3: join(dir, 'phone-48k.mp3'),
  };
  writeFileSync(paths.wav, Buffer.concat([header, data]));
  execFileSync('sox', [paths.wav, paths.flac]);
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', paths.wav, '-ar', '48000', '-b:a', '128k', paths.mp3]);
  return paths;
}

// What the native converter's resampling mode (-R, with `options`) makes of `input`.
export function nativeResampled(input, dir, options = []) {
  const output = join(dir, ['native-R', ...options, input.split('/').pop()].join('-') + '.wav');
  const log = execFileSync(nativeCli, ['-R', ...options, input, output], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  return { bytes: readFileSync(output), log: log.trimEnd().split('\n') };
}

// A raw recording for a finished prompt: 48 kHz 16-bit mono, quiet, with an
// offset, 0.6 s of room before a spoken-like burst of tones and 0.8 s after.
export function writeRaw(dir, name = 'raw-48k.wav') {
  const rate = 48000;
  const frames = Math.round(rate * 2.4);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; ++i) {
    const t = i / rate;
    const voiced = t >= 0.6 && t < 1.6 ? 0.05 * Math.sin(2 * Math.PI * 440 * t) * (1 + Math.sin(2 * Math.PI * 3 * t)) : 0;
    data.writeInt16LE(Math.round((0.01 + voiced + 0.0005 * Math.sin(2 * Math.PI * 50 * t)) * 32767), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  const path = join(dir, name);
  writeFileSync(path, Buffer.concat([header, data]));
  return path;
}

// AAC in an MP4 container, as phones record: the libraries do not read it,
// the browser's decoder does.
export function writeAac(wavPath, dir) {
  const path = join(dir, 'phone.m4a');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', wavPath, '-c:a', 'aac', '-b:a', '128k', path]);
  return path;
}
