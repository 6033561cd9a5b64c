// The page as an installed app, served under a sub-path as a static host would: its
// manifest and icons, and its service worker, which keeps the page's files so that the page
// plays with the server gone.

import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {
  launchBrowser, openOrganPage, organContext, pageFolder, servePage, waitForScreen,
} from './support.mjs';

const kSubPath = 'organ';
const sites = mkdtempSync(path.join(tmpdir(), 'kavra-offline-'));
let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  rmSync(sites, {recursive: true, force: true});
});

// A copy of the built page under `name`/organ/; the folder to serve.
function siteOf(name) {
  const site = path.join(sites, name);
  cpSync(pageFolder, path.join(site, kSubPath), {recursive: true});
  return site;
}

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
  const server = await servePage({folder: siteOf('manifest')});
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

test('once visited, the page plays with the server gone',
     {timeout: 120000}, async () => {
  const oldSite = siteOf('old');
  let server = await servePage({folder: oldSite});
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

    assert.deepEqual(foreign, []);
  } finally {
    await context.close();
    await server.stop();
  }
});
