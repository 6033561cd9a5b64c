// A private X display (Xvfb) for a browser that needs one; it picks a free display number
// itself and tells it on a pipe. It never resets: a server left by its last client resets,
// and a browser that connects meanwhile finds no display.

import {lineFrom, startProgram} from './processes.mjs';

export async function startDisplay() {
  const xvfb = startProgram('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24',
                                     '-nolisten', 'tcp', '-noreset'],
                            {stdio: ['ignore', 'pipe', 'pipe']});
  try {
    const number = await lineFrom(xvfb.child, xvfb.child.stdout, (line) => /^\d+$/.test(line),
                                  'Xvfb');
    return {display: `:${number}`, stop: () => xvfb.stop()};
  } catch (error) {
    await xvfb.stop();
    throw new Error(`${error.message}\n${xvfb.stderr()}`);
  }
}
