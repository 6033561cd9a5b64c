// Ends the process groups a test started once that test's process is gone, however it
// went (a failure, a kill, a crash): started by processes.mjs with a pipe for stdin, it
// reads "+GROUP" when a group starts and "-GROUP" when it was ended in order, and at the
// pipe's end sends SIGKILL to each group still listed. It sits in a process group of its
// own, so a Ctrl-C meant for the tests does not end it before it has done that.

import {createInterface} from 'node:readline';

const groups = new Set();
const lines = createInterface({input: process.stdin});
lines.on('line', (line) => {
  const group = Number(line.slice(1));
  if (!Number.isInteger(group) || group <= 1) return;
  if (line[0] === '+') groups.add(group);
  if (line[0] === '-') groups.delete(group);
});
lines.on('close', () => {
  for (const group of groups) {
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => {});
