// The page as an installed app, served under a sub-path as a static host would: its
// manifest and icons, and its service worker, which keeps the page's files so that the page
// plays with the server gone, and which moves to a new build whole, never mixing files of
// two builds.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {
  appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync,
  writeFileSync,
} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {
  builtFiles, launchBrowser, openOrganPage, organContext, pageFolder, root, servePage,
  waitForScreen,
} from './support.mjs';

const kSubPath = 'organ';
const sites = mkdtempSync(path.join(tmpdir(), 'kavra-offline-'));
let browser;
// Every server started here, stopped at the end however a test ends.
const servers = new Set();
async function serve(options) {
  const server = await servePage(options);
  servers.add(server);
  return server;
}
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  for (const server of servers) await server.stop();
  rmSync(sites, {recursive: true, force: true});
});

// A copy of the built page under `name`/organ/; the folder to serve.
function siteOf(name) {
  const site = path.join(sites, name);
  cpSync(pageFolder, path.join(site, kSubPath), {recursive: true});
  return site;
}

// Gives every file of `folder` a time of change within the same second as its namesake's in
// `before`, as when a host gets a new build within the second it served the one before: a
// host that told changes by the second would answer "not modified".
function changedWithinTheSecondOf(folder, before) {
  for (const name of readdirSync(folder)) {
    const then_ms = statSync(path.join(before, name)).mtimeMs;
    const second_ms = Math.floor(then_ms / 1000) * 1000;
    const at_s = (then_ms + 1 < second_ms + 1000 ? then_ms + 1 : then_ms - 1) / 1000;
    utimesSync(path.join(folder, name), at_s, at_s);
  }
}

// A build made from the built page under `name`/organ/: its page and its script marked as
// build `mark`, with their service worker; the files of `stale` then put back as the built
// page has them, as on a host caught copying the new build; with `after`, its files changed
// within the second that site's were.
function buildVariant(name, mark, {stale = [], after} = {}) {
  const site = siteOf(name);
  const folder = path.join(site, kSubPath);
  const file = (name) => path.join(folder, name);
  writeFileSync(file('index.html'), readFileSync(file('index.html'), 'utf8')
      .replace('<head>', `<head>\n<meta name="kavra-build" content="${mark}">`));
  appendFileSync(file('takes.js'), `window.kavraBuild = '${mark}';\n`);
  const files = Object.keys(builtFiles(pageFolder).files).map(file);
  const made = spawnSync('python3', [
    path.join(root, 'cmake/page_offline.py'),
    path.join(root, 'src/frontend/web/page/service-worker.js'), file('service-worker.js'), ...files,
  ], {encoding: 'utf8'});
  assert.equal(made.status, 0, made.stderr);
  for (const name of stale) cpSync(path.join(pageFolder, name), file(name));
  if (after) changedWithinTheSecondOf(folder, path.join(after, kSubPath));
  return site;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Resolves once a service worker controls the page.
const controlled = (page) => page.evaluate(() => navigator.serviceWorker.controller !== null ||
    new Promise((resolve) => navigator.serviceWorker.addEventListener(
        'controllerchange', () => resolve(true), {once: true})));

// The page's caches of its own scope: {name: {file name: SHA-256}}.
const cachedFiles = (page) => page.evaluate(async () => {
  const scope = new URL('./', location.href).href;
  const hex = (buffer) => Array.from(new Uint8Array(buffer),
                                     (byte) => byte.toString(16).padStart(2, '0')).join('');
  const found = {};
  for (const name of await caches.keys()) {
    if (!name.includes(scope)) continue;
    const cache = await caches.open(name);
    found[name] = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      const digest = await crypto.subtle.digest('SHA-256', bytes);
      found[name][request.url.slice(scope.length)] = hex(digest);
    }
  }
  return found;
});

// What Chromium says keeps the page at `address` from installing, in a browser of a user
// profile of its own (nothing installs in an incognito one).
async function installabilityErrors(address) {
  const profile = mkdtempSync(path.join(sites, 'profile-'));
  const context = await launchBrowser({profile});
  try {
    const page = await context.newPage();
    await page.goto(address);
    await controlled(page);
    const cdp = await context.newCDPSession(page);
    return (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
  } finally {
    await context.close();
  }
}

test('the manifest makes the page installable, with icons of the sizes it names', {timeout: 60000},
     async () => {
  const server = await serve({folder: siteOf('manifest')});
  const {context, foreign} = await organContext(browser, server.origin);
  try {
    const {page, errors} = await openOrganPage(context, `${server.origin}/${kSubPath}/?test`);
    await controlled(page);
    const cdp = await context.newCDPSession(page);
    const {url, errors: manifestErrors, parsed} = await cdp.send('Page.getAppManifest');
    assert.equal(url, `${server.origin}/${kSubPath}/manifest.webmanifest`);
    assert.deepEqual(manifestErrors, []);
    assert.deepEqual(await installabilityErrors(`${server.origin}/${kSubPath}/?test`), []);

    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    assert.equal(manifest.name, 'KAVRA');
    assert.equal(manifest.short_name, 'KAVRA');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    // Start and scope are the page's folder, wherever the host puts it.
    assert.equal(parsed.scope, `${server.origin}/${kSubPath}/`);
    assert.equal(new URL(manifest.start_url, url).href, `${server.origin}/${kSubPath}/`);
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);

    // Each icon as the browser decodes it: its size as named, opaque, and the maskable
    // one with nothing but its background outside the middle circle of 80 %.
    const icons = await page.evaluate(async (icons) => Promise.all(icons.map(async (icon) => {
      const image = new Image();
      image.src = icon.src;
      await image.decode();
      const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
      const drawing = canvas.getContext('2d');
      drawing.drawImage(image, 0, 0);
      const {data, width, height} = drawing.getImageData(0, 0, canvas.width, canvas.height);
      let transparent = 0;
      let outsideSafeZone = 0;
      const corner = data.slice(0, 4).join();
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const at = (y * width + x) * 4;
          if (data[at + 3] !== 255) ++transparent;
          const radius = Math.hypot(x + 0.5 - width / 2, y + 0.5 - height / 2);
          if (radius > 0.4 * width && data.slice(at, at + 4).join() !== corner) ++outsideSafeZone;
        }
      }
      const hex = Array.from(data.slice(0, 3), (v) => v.toString(16).padStart(2, '0')).join('');
      return {...icon, width, height, transparent, outsideSafeZone, corner: `#${hex}`};
    })), manifest.icons);
    const purposes = icons.map((icon) => `${icon.purpose} ${icon.sizes}`).sort();
    assert.deepEqual(purposes, ['any 192x192', 'any 512x512', 'maskable 512x512']);
    for (const icon of icons) {
      assert.equal(icon.type, 'image/png');
      assert.equal(`${icon.width}x${icon.height}`, icon.sizes, icon.src);
      assert.equal(icon.transparent, 0, `${icon.src} is see-through`);
      assert.equal(icon.corner, manifest.theme_color, `${icon.src}: its background`);
      if (icon.purpose === 'maskable') assert.equal(icon.outsideSafeZone, 0, icon.src);
    }
    assert.deepEqual(errors, []);
    assert.deepEqual(foreign, []);
  } finally {
    await context.close();
    await server.stop();
  }
});

test('once visited, the page plays with the server gone; a new build then runs whole',
     {timeout: 120000}, async () => {
  const oldSite = siteOf('old');
  let server = await serve({folder: oldSite});
  const {origin, port} = server;
  const address = `${origin}/${kSubPath}/?test`;
  const {context, foreign} = await organContext(browser, origin);
  try {
    const first = await openOrganPage(context, address);
    await controlled(first.page);
    assert.equal(Object.keys(await cachedFiles(first.page)).length, 1);

    // Offline: every file from the cache, the organ as it always is.
    await server.stop();
    await first.page.reload();
    await first.page.waitForFunction(() => window.kavraTest && window.kavraTest.screenCount() > 0);
    const {page} = first;
    await waitForScreen(page, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
    await page.keyboard.press('Space');
    await waitForScreen(page, (dump) => dump.glyphs.join('').includes('F3: Exit'));
    assert.equal(await page.evaluate(() => window.kavraTest.audioReady()), true);
    await page.keyboard.down('KeyY');
    await page.waitForFunction(() => /^\d+\.\d{3} tone /m.test(window.kavraTest.transcript()));
    await page.waitForFunction(() => window.kavraTest.samples().some((v) => Math.abs(v) > 0.1));
    await page.keyboard.up('KeyY');
    assert.deepEqual(first.errors, []);
    await page.close();

    // A new build on the same host: a changed page and script, and their service worker,
    // copied there within the second the old build's files were.
    const newSite = buildVariant('new', 'new', {after: oldSite});
    const folder = path.join(newSite, kSubPath);
    const newBuild = builtFiles(folder);
    assert.notEqual(newBuild.version, builtFiles(path.join(oldSite, kSubPath)).version);
    server = await serve({folder: newSite, port});

    // Each load notes which build its page and its script came from.
    await context.addInitScript(() => window.addEventListener('load', () => {
      const loads = JSON.parse(sessionStorage.getItem('loads') || '[]');
      const page = document.querySelector('meta[name="kavra-build"]')?.content || 'old';
      loads.push(`${page} page, ${window.kavraBuild || 'old'} script`);
      sessionStorage.setItem('loads', JSON.stringify(loads));
    }));
    const next = await context.newPage();
    const nextErrors = [];
    next.on('pageerror', (error) => nextErrors.push(error.message));
    const loadsSeen = () => next.evaluate(() => JSON.parse(sessionStorage.getItem('loads')));
    await next.goto(address);
    // The visit moves to the new build: once its page's load is noted, and the organ plays.
    await next.waitForFunction(() => (sessionStorage.getItem('loads') || '').includes('new page'),
                               null, {timeout: 30000});
    await next.waitForFunction(() => window.kavraTest && window.kavraTest.screenCount() > 0);
    await waitForScreen(next, (dump) => dump.glyphs.join('').includes('Welcome to KAVRA'));
    // The visit began on the kept build and moved to the new one at once, each whole (or
    // began on the new one, when the browser found it as the last visit ended).
    const visit = await loadsSeen();
    assert.ok([['old page, old script', 'new page, new script'], ['new page, new script']]
                  .some((loads) => JSON.stringify(loads) === JSON.stringify(visit)),
              JSON.stringify(visit));
    const caches = await cachedFiles(next);
    assert.deepEqual(Object.keys(caches), [`kavra ${origin}/${kSubPath}/ ${newBuild.version}`]);
    assert.deepEqual(Object.values(caches)[0], newBuild.files);
    const onDisk = Object.fromEntries(Object.keys(newBuild.files).map(
        (name) => [name, sha256(readFileSync(path.join(folder, name)))]));
    assert.deepEqual(newBuild.files, onDisk);

    // A host caught copying a third build (its page and service worker there, its script
    // not yet): the third build's worker refuses it, and the page stays on the new build.
    await server.stop();
    const halfCopied = buildVariant('third', 'third', {stale: ['takes.js']});
    server = await serve({folder: halfCopied, port});
    const update = await next.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const worker = registration.installing || registration.waiting;
      if (!worker) return 'no new worker';
      const settled = () => ['installed', 'redundant'].includes(worker.state);
      while (!settled()) {
        await new Promise((resolve) => worker.addEventListener('statechange', resolve,
                                                               {once: true}));
      }
      return worker.state;
    });
    assert.equal(update, 'redundant');
    await next.reload();
    await next.waitForFunction(() => window.kavraTest && window.kavraTest.screenCount() > 0);
    assert.deepEqual(await loadsSeen(), [...visit, 'new page, new script']);
    assert.deepEqual(Object.keys(await cachedFiles(next)), Object.keys(caches));
    assert.deepEqual(nextErrors, []);
    assert.deepEqual(foreign, []);
  } finally {
    await context.close();
    await server.stop();
  }
});
