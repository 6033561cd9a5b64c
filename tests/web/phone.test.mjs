// The page on phones and tablets, in Debian's Chromium with touch emulated: held sideways
// the organ fills the screen and its controls, a finger high, sit beside or under it and
// never over it; held upright one line above the organ asks to turn the device, and turning
// back finds the organ as it was; the first touch asks for full screen where the browser has
// it; a touch or a key of a hardware keyboard ends the welcome screen.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  launchBrowser, openOrgan, scriptActions, servedToBrowser, waitForScreen, waitForScript,
} from './support.mjs';

const served = servedToBrowser();

const touchDevice = (width, height) => ({viewport: {width, height}, hasTouch: true,
                                         isMobile: true, deviceScaleFactor: 3});
const kPhone = {width: 844, height: 390};
const kUpright = {width: 390, height: 844};

const onWelcome = (dump) => dump.glyphs.join('').includes('Welcome to KAVRA');
const onPlayScreen = (dump) => dump.glyphs.join('').includes('F3: Exit');

async function organOn({width, height}, {initScript, browser = served.browser} = {}) {
  const opened = await openOrgan(browser, served.origin, '',
                                 {device: touchDevice(width, height), initScript});
  await waitForScreen(opened.page, onWelcome);
  return opened;
}

const boxOf = (page, selector) => page.$eval(selector, (element) => {
  const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
  return {left, top, right, bottom, width, height};
});

// The middle of the picture's cell (column, row from 1) in the page, wherever it lies.
async function cellPoint(page, column, row) {
  const canvas = await boxOf(page, '#screen');
  return [canvas.left + (column - 0.5) * canvas.width / 80,
          canvas.top + (row - 0.5) * canvas.height / 25];
}

// A touch on the title row's middle, away from the drawn keyboard and the lights.
async function touchTitle(page) {
  await page.touchscreen.tap(...await cellPoint(page, 40, 2));
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom &&
                           b.top < a.bottom;

// The bar along one whole side of the screen, the canvas the largest box of the picture's
// aspect (8:5) in the rest, centred there; nothing lies over the picture, and every control
// shown is a finger high, on the screen and not covered.
async function assertSidewaysLayout(page, {width, height}) {
  const bar = await boxOf(page, '#bar');
  const canvas = await boxOf(page, '#screen');
  const beside = Math.abs(bar.height - height) < 1;
  if (beside) {
    assert.ok(Math.abs(bar.right - width) < 1 && Math.abs(bar.top) < 1,
              'the bar is not at the right');
  } else {
    assert.ok(Math.abs(bar.width - width) < 1 && Math.abs(bar.bottom - height) < 1,
              'the bar is neither beside nor under the picture');
  }
  const room = beside ? {left: 0, top: 0, width: bar.left, height}
                      : {left: 0, top: 0, width, height: bar.top};
  const fitted = Math.min(room.width, room.height * 8 / 5);
  const layout = JSON.stringify({bar, canvas});
  assert.ok(Math.abs(canvas.width - fitted) <= 1 && Math.abs(canvas.height - fitted * 5 / 8) <= 1,
            `the canvas is not the largest picture in ${room.width}x${room.height}: ${layout}`);
  assert.ok(Math.abs(canvas.left + canvas.width / 2 - (room.left + room.width / 2)) <= 1 &&
            Math.abs(canvas.top + canvas.height / 2 - (room.top + room.height / 2)) <= 1,
            `the canvas is off centre: ${layout}`);
  assert.ok(!overlaps(bar, canvas), `the bar covers the picture: ${layout}`);
  const hidden = await page.evaluate((points) => points
      .filter(([x, y]) => document.elementFromPoint(x, y)?.id !== 'screen'),
      [[0.5, 0.5], [0.5, canvas.height - 1.5], [canvas.width - 1.5, 0.5],
       [canvas.width - 1.5, canvas.height - 1.5], [canvas.width / 2, canvas.height / 2]]
          .map(([x, y]) => [canvas.left + x, canvas.top + y]));
  assert.deepEqual(hidden, [], 'something lies over the picture');
  const controls = await page.$$eval('#bar button, #bar select, #bar label', (elements, size) =>
      elements.filter((element) => element.getClientRects().length > 0).map((element) => {
        const box = element.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return {name: element.id || element.textContent.trim(), height: box.height,
                onScreen: box.left >= 0 && box.top >= 0 && box.right <= size.width &&
                          box.bottom <= size.height,
                reached: element.contains(hit)};
      }), {width, height});
  assert.ok(controls.length >= 5, `only ${controls.length} controls`);
  for (const control of controls) {
    assert.ok(control.height >= 40, `${control.name} is ${control.height} px high`);
    assert.ok(control.onScreen && control.reached, `${control.name} cannot be touched`);
  }
}

const sideways = [
  {what: 'a phone', size: kPhone},
  {what: 'a small phone', size: {width: 667, height: 375}},
  {what: 'a tablet', size: {width: 1180, height: 820}},
];

for (const {what, size} of sideways) {
  test(`held sideways, ${what} shows the organ at its largest with its controls clear of it`,
       async () => {
    const {context, page, errors} = await organOn(size);
    await assertSidewaysLayout(page, size);
    // The same on the play screen, in the full screen the touch asked for.
    await touchTitle(page);
    await waitForScreen(page, onPlayScreen);
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await assertSidewaysLayout(page, size);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

const turnLineShown = (page) => page.waitForFunction(() => {
  const turn = document.getElementById('turn');
  const box = turn.getBoundingClientRect();
  return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === turn;
});

// Held upright: the line above the organ, which is the largest picture across the screen,
// clear of the line and of the bar below it, and still there to be played.
async function assertUprightLayout(page, {width}) {
  const turn = await boxOf(page, '#turn');
  const canvas = await boxOf(page, '#screen');
  const bar = await boxOf(page, '#bar');
  const layout = JSON.stringify({turn, canvas, bar});
  assert.ok(Math.abs(canvas.width - width) <= 1, `the picture is not the screen's width: ${layout}`);
  assert.ok(turn.bottom <= canvas.top + 0.5 && canvas.bottom <= bar.top + 0.5,
            `the line, the picture and the bar are not one under the other: ${layout}`);
}

test('held upright one line asks to turn the device; turned back, the organ is as it was',
     async () => {
  const {context, page, errors} = await organOn(kUpright);
  await turnLineShown(page);
  assert.match(await page.textContent('#turn'), /^Turn the device sideways to play\.$/);
  await assertUprightLayout(page, kUpright);
  await page.setViewportSize(kPhone);
  await page.waitForSelector('#screen', {state: 'visible'});
  assert.equal(await page.isVisible('#turn'), false);
  await assertSidewaysLayout(page, kPhone);
  await touchTitle(page);
  await waitForScreen(page, onPlayScreen);
  await page.tap('#keys');
  await page.waitForSelector('#key-help', {state: 'visible'});
  // Upright again while playing: the organ plays on under the line, its key help over the
  // picture, a hardware key included.
  await page.setViewportSize(kUpright);
  await turnLineShown(page);
  await assertUprightLayout(page, kUpright);
  await page.waitForSelector('#key-help', {state: 'visible'});
  await page.keyboard.press('KeyX');
  await waitForScript(page, /^release x$/m);
  const first = await page.evaluate(() => window.kavraTest.screenCount());
  await page.setViewportSize(kPhone);
  await page.waitForSelector('#turn', {state: 'hidden'});
  // Drawn anew at the new size, still the same play.
  await waitForScreen(page, onPlayScreen, {first});
  assert.equal(await page.evaluate(() => window.kavraTest.playing()), true);
  await assertSidewaysLayout(page, kPhone);
  const pressed = scriptActions(await page.evaluate(() => window.kavraTest.script()))
      .map((action) => action.line).filter((line) => !line.startsWith('mouse'));
  assert.deepEqual(pressed, ['down', 'up', 'press x', 'release x']);
  assert.deepEqual(errors, []);
  await context.close();
});

// Records from before the page's scripts every request for full screen and every orientation
// lock, the lock refused as a browser refuses it outside full screen.
const watchFullScreen = `
  window.fullScreenAsks = [];
  window.orientationLocks = [];
  const requestFullscreen = Element.prototype.requestFullscreen;
  Element.prototype.requestFullscreen = function(...rest) {
    window.fullScreenAsks.push(this.id + ' at ' + window.event?.type);
    return requestFullscreen.apply(this, rest);
  };
  if (screen.orientation) {
    screen.orientation.lock = (orientation) => {
      window.orientationLocks.push(orientation);
      return Promise.reject(new DOMException('not here', 'NotSupportedError'));
    };
  }`;
// As in browsers that take only a touch's lifting as the player's gesture (Firefox, Safari).
const activeOnlyAtLift = `${watchFullScreen}
  Object.defineProperty(navigator, 'userActivation', {value: {isActive: false}});`;
// As on an iPhone: no full screen for a page.
const noFullScreen = `${watchFullScreen}
  Object.defineProperty(Document.prototype, 'fullscreenEnabled', {get: () => false});
  Element.prototype.requestFullscreen = undefined;`;

const downs = async (page) => scriptActions(await page.evaluate(() => window.kavraTest.script()))
    .filter((action) => action.line === 'down').length;

const fullScreenCases = [
  {what: 'the first touch asks for full screen and a landscape lock, once',
   initScript: watchFullScreen, asks: ['stage at pointerdown'], locks: ['landscape']},
  {what: 'where a touch is a gesture only as it lifts, full screen is asked for then',
   initScript: activeOnlyAtLift, asks: ['stage at pointerup'], locks: ['landscape']},
  {what: 'without full screen (as on an iPhone) a touch still plays, and nothing fails',
   initScript: noFullScreen, asks: [], locks: []},
];

for (const {what, initScript, asks, locks} of fullScreenCases) {
  test(what, async () => {
    const {context, page, errors} = await organOn(kPhone, {initScript});
    await touchTitle(page);
    await waitForScreen(page, onPlayScreen);
    if (asks.length > 0) {
      await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => document.fullscreenElement === null);
    }
    // A second touch, once the organ has had it, has asked for nothing more.
    await touchTitle(page);
    await page.waitForFunction(() => window.kavraTest.script().match(/^up$/gm)?.length === 2);
    assert.equal(await downs(page), 2);
    assert.deepEqual(await page.evaluate(() => [window.fullScreenAsks, window.orientationLocks]),
                     [asks, locks]);
    assert.equal(await page.evaluate(() => document.fullscreenElement), null);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a mouse click is no touch: it asks for no full screen', async () => {
  const {context, page} = await organOn(kPhone, {initScript: watchFullScreen});
  await page.mouse.click(...await cellPoint(page, 40, 2));
  await waitForScreen(page, onPlayScreen);
  assert.deepEqual(await page.evaluate(() => window.fullScreenAsks), []);
  await context.close();
});

// The welcome screen's "any key" is any touch too, and a hardware keyboard plays as on a
// desktop: either way play starts, and the keys then play.
const welcomeEnds = [
  {how: 'a touch', act: touchTitle, first: ['down', 'up']},
  {how: 'a key of a hardware keyboard', act: (page) => page.keyboard.press('Space'),
   first: ['press space', 'release space']},
];

for (const {how, act, first} of welcomeEnds) {
  test(`on a phone, ${how} ends the welcome screen and the keys play`, async () => {
    const {context, page} = await organOn(kPhone);
    const welcome = await page.evaluate(() => window.kavraTest.screenCount());
    await act(page);
    await waitForScreen(page, onPlayScreen, {first: welcome});
    await page.keyboard.press('KeyZ');
    await waitForScript(page, /^release z$/m);
    const lines = scriptActions(await page.evaluate(() => window.kavraTest.script()))
        .map((action) => action.line).filter((line) => !line.startsWith('mouse'));
    assert.deepEqual(lines, [...first, 'press z', 'release z']);
    await context.close();
  });
}

// As in browsers that let a touch start sound only as it lifts: a start asked for at any
// other moment does nothing.
const soundOnlyAtLift = `
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function() {
    return window.event?.type === 'pointerup' ? resume.call(this) : Promise.resolve();
  };`;

test('where sound waits for a gesture, the note line asks for a touch, and a touch starts ' +
     'the sound, as it lifts where the browser wants it then', async () => {
  const strict = await launchBrowser({gestureForSound: true});
  try {
    const {page, errors} = await organOn(kPhone, {browser: strict, initScript: soundOnlyAtLift});
    assert.equal(await page.evaluate(() => window.kavraTest.audioState()), 'suspended');
    assert.equal(await page.evaluate(() => window.kavraTest.note()),
                 'Sound starts with the first touch or key.');
    await touchTitle(page);
    await page.waitForFunction(() => window.kavraTest.audioState() === 'running');
    await page.waitForFunction(() => window.kavraTest.note() === '');
    assert.deepEqual(errors, []);
  } finally {
    await strict.close();
  }
});
