// The organ's page in test mode in any engine, through the engine's page (firefox.mjs,
// webkit.mjs): what the page's test hooks (window.kavraTest) tell, and input that waits
// for the page's own answer (a frame drawn, a line of the take's script) before it goes on.

import {
  differingCells, parseDump, replay, scriptActions, transcriptScreens, withScreens,
} from '../support.mjs';

import {eventually} from './wait.mjs';

// 1280x832, the canvas 1280x804: the picture at twice its size, two rows of black above.
export const kViewport = {width: 1280, height: 832};
const kScale = 2;
const kTop = 2;
export const cellX = (column) => (column - 1) * 8 * kScale + 4 * kScale;
export const cellY = (row) => kTop + (row - 1) * 16 * kScale + 8 * kScale;

// Screen dumps and the script print their times to the millisecond.
const kMillisecond = 0.001;

export const showsWelcome = (dump) => dump.glyphs.join('').includes('Welcome to KAVRA');
export const showsPlay = (dump) => dump.glyphs.join('').includes('F3: Exit');

export async function openOrgan(engine, origin, query = '') {
  const page = await engine.open(`${origin}/?test${query}`, kViewport);
  const organ = {
    page,
    errors: page.errors,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    // Waits until `fn` (run in the page with `arg`) gives something truthy; returns it.
    waitFor: (fn, arg, what, timeout_ms) => eventually(() => page.evaluate(fn, arg), what,
                                                        timeout_ms),
    screenCount: () => page.evaluate(() => window.kavraTest.screenCount()),
    screens: async (first = 0) =>
      (await page.evaluate((from) => window.kavraTest.screens(from), first)).map(parseDump),
    testData: () => page.evaluate(() => ({
      script: window.kavraTest.script(),
      transcript: window.kavraTest.transcript(),
    })),
    playing: () => page.evaluate(() => window.kavraTest.playing()),

    // Waits for a frame drawn from frame `first` on that `predicate` accepts; its dump.
    async waitForScreen(predicate, {first = 0, what = 'the screen waited for'} = {}) {
      let seen = first;
      return eventually(async () => {
        const dumps = await organ.screens(seen);
        seen += dumps.length;
        return dumps.find(predicate);
      }, what);
    },
    // Waits for the next frame after the `count` drawn so far; its dump.
    nextFrame: (count, what) => organ.waitForScreen(() => true, {first: count, what}),

    // Holds `keys` (KeyboardEvent codes, in order) until the page has drawn the key marked,
    // then lets them go, the last first, and waits for the frame that unmarks it. Returns
    // the marked frame's dump.
    async strike(keys) {
      const before = await organ.screenCount();
      for (const key of keys) await page.keyDown(key);
      const marked = await organ.nextFrame(before, `the frame after ${keys.join('+')}`);
      const count = await organ.screenCount();
      for (const key of [...keys].reverse()) await page.keyUp(key);
      await organ.nextFrame(count, `the frame after letting ${keys.join('+')} go`);
      return marked;
    },
    // Presses and releases at once, for keys the page answers with no frame of its own.
    async press(key) {
      await page.keyDown(key);
      await page.keyUp(key);
    },
    // Moves the pointer to the middle of a cell and waits until the organ has it there and
    // the page has drawn it: a frame from the move on that shows what the replay of the
    // page's script shows a moment after the move. (The script has each input at the end of
    // the wait that applied it, which may come after the frame that drew it.)
    async pointAt(column, row) {
      const line = `mouse ${row} ${column}`;
      const frames = await organ.screenCount();
      await page.mouseMove(cellX(column), cellY(row));
      let script = '';
      const at = await eventually(async () => {
        ({script} = await organ.testData());
        const move = scriptActions(script).filter((a) => a.line.startsWith('mouse ')).pop();
        return move?.line === line && move;
      }, `the pointer at ${row}, ${column}`);
      const [shown] = transcriptScreens(replay(withScreens(script, [at.time + kMillisecond])));
      await organ.waitForScreen((dump) => differingCells(dump, shown).length === 0,
                                {first: frames, what: `the pointer drawn at ${row}, ${column}`});
    },
    // A left click on the middle of a cell, the pointer put there first; then, once the page
    // has the button's release (its script one more "up"), waits for the page to show the
    // screen the replay of its script shows a moment after it (the pointer, hidden while a
    // light is redrawn, shown again). `settle` false: the click ends play instead.
    async clickCell(column, row, {settle = true} = {}) {
      await organ.pointAt(column, row);
      const ups = (script) => scriptActions(script).filter((a) => a.line === 'up');
      const before = ups((await organ.testData()).script).length;
      const frames = await organ.screenCount();
      await page.mouseDown();
      await page.mouseUp();
      const script = await eventually(async () => {
        const {script: now} = await organ.testData();
        return ups(now).length > before && now;
      }, `the click on ${row}, ${column}`);
      if (!settle) return;
      const [settled] = transcriptScreens(replay(withScreens(script, [ups(script).pop().time + 0.1])));
      await organ.waitForScreen((dump) => differingCells(dump, settled).length === 0,
                                {first: frames, what: `the screen after the click on ${row}, ${column}`});
    },
    // From the welcome screen to the play screen, the pointer resting on a quiet cell.
    async startPlaying() {
      const frames = await organ.screenCount();
      await page.mouseMove(cellX(20), cellY(3));
      await organ.press('Space');
      await organ.waitForScreen(showsPlay, {first: frames, what: 'the play screen'});
    },
    // F3, or whatever `end` does, then the page's wait for the organ's return.
    async endPlay(end = () => organ.press('F3')) {
      await end();
      await eventually(async () => !(await organ.playing()), 'the end of play');
    },
    close: () => page.close(),
  };
  await organ.waitFor(() => window.kavraTest && window.kavraTest.screenCount() > 0, null,
                      'the page\'s first frame');
  await organ.waitForScreen(showsWelcome, {what: 'the welcome screen'});
  return organ;
}
