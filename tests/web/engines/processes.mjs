// The servers and browsers a test starts, each in a process group of its own (so a browser's
// content processes go with it), ended by their group's id when the test stops them, and by
// a reaper when the test's process ends without stopping them.

import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

let reaper = null;
function tellReaper(line) {
  if (!reaper) {
    reaper = spawn(process.execPath, [path.join(here, 'reaper.mjs')],
                   {stdio: ['pipe', 'ignore', 'inherit'], detached: true});
    // The reaper never keeps the tests' process alive.
    reaper.unref();
    reaper.stdin.on('error', () => {});
  }
  reaper.stdin.write(`${line}\n`);
}

// SIGKILL to `child`'s process group; resolves once `child` has gone.
function endGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const gone = new Promise((resolve) => child.once('exit', resolve));
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // already gone
  }
  return gone;
}

// A started program: `child` (a ChildProcess) and `stop()`, which ends its whole group.
export function startProgram(command, args, options = {}) {
  const child = spawn(command, args, {stdio: ['ignore', 'ignore', 'pipe'], ...options,
                                      detached: true});
  tellReaper(`+${child.pid}`);
  const stderr = [];
  child.stderr?.on('data', (chunk) => stderr.push(chunk));
  return {
    child,
    stderr: () => Buffer.concat(stderr).toString('utf8'),
    async stop() {
      await endGroup(child);
      tellReaper(`-${child.pid}`);
    },
  };
}

// A group started by another library (a browser puppeteer launched detached, say), handed
// to the reaper too.
export function watchGroup(pid) {
  tellReaper(`+${pid}`);
  return () => tellReaper(`-${pid}`);
}

// Resolves with the first line of `stream` that `wanted` accepts; rejects if `child` ends
// first or `timeout_ms` passes.
export function lineFrom(child, stream, wanted, what, timeout_ms = 20000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => finish(new Error(`${what}: no answer in ${timeout_ms} ms`)),
                             timeout_ms);
    const onData = (chunk) => {
      text += chunk.toString('utf8');
      const lines = text.split('\n');
      text = lines.pop();
      const found = lines.find(wanted);
      if (found !== undefined) finish(null, found);
    };
    const onExit = (code, signal) => finish(new Error(`${what} ended (${code ?? signal})`));
    function finish(error, line) {
      clearTimeout(timer);
      stream.off('data', onData);
      child.off('exit', onExit);
      if (error) reject(error); else resolve(line);
    }
    stream.on('data', onData);
    child.once('exit', onExit);
  });
}

// A private folder, removed by the returned function.
export function privateFolder(name) {
  const folder = mkdtempSync(path.join(tmpdir(), `kavra-${name}-`));
  return {folder, remove: () => rmSync(folder, {recursive: true, force: true})};
}
