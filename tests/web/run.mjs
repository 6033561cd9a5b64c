// Runs the page's browser tests, one file at a time (they share the machine's sound server,
// display and browsers' profiles), each file with a deadline so that a hung browser ends the
// run instead of holding it; TAP on stdout, and a failure's status. Written with node:test's
// run() rather than `node --test` and its flags, which Debian 12's Node.js 18 has not got.
//   node run.mjs [FILE.test.mjs ...]   (default: every *.test.mjs here)
import {readdirSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {run} from 'node:test';
import {tap} from 'node:test/reporters';
import {fileURLToPath} from 'node:url';

const kFileDeadline_ms = 20 * 60 * 1000;

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2);
const files = named.length > 0
    ? named.map((name) => resolve(name))
    : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort()
          .map((name) => resolve(here, name));

const tests = run({files, concurrency: 1, timeout: kFileDeadline_ms});
tests.on('test:fail', () => { process.exitCode = 1; });
tests.compose(tap).pipe(process.stdout);
