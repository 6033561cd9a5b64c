// The page's service worker: it keeps one build of the page's files in a cache of its own,
// named by that build's version, and answers the page from it, so that the page plays with
// the network gone. The build puts kBuild in front of this (cmake/page_offline.py): the
// version and every file's SHA-256. A new build is a new worker, which fetches and checks
// all of its files before it can take over; the page's files come from one cache, so a
// page never runs files of two builds (install.js says when a new build takes over).
'use strict';

const kCachePrefix = `kavra ${self.registration.scope} `;
const kCacheName = kCachePrefix + kBuild.version;
const fileUrl = (name) => new URL(name, self.registration.scope).href;
const kUrls = new Set(Object.keys(kBuild.files).map(fileUrl));

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Every file is fetched afresh and checked against this build's hash before any is kept:
// on a host caught between two builds the install fails and the build before stays.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const fetched = await Promise.all(Object.entries(kBuild.files).map(async ([name, hash]) => {
      const response = await fetch(fileUrl(name), {cache: 'no-cache'});
      const bytes = await response.arrayBuffer();
      if (!response.ok || await sha256Hex(bytes) !== hash) {
        throw new Error(`${name} on the host is not this build's (${response.status})`);
      }
      const {status, statusText, headers} = response;
      return [fileUrl(name), new Response(bytes, {status, statusText, headers})];
    }));
    const cache = await caches.open(kCacheName);
    await Promise.all(fetched.map(([url, response]) => cache.put(url, response)));
  })());
});

// The builds before this one go (only this page's: other pages of the host keep theirs);
// a first visit's page is taken over at once.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && name !== kCacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// An untouched page asks the new build to take over (install.js); it does when that page
// is the only one of this scope open, so no other page can be caught loading old files. A
// page closed a moment ago is still among the clients for a little while: the question is
// asked again for up to a second before the new build waits for the next visit.
const kTakeOverTries = 10;
const kTakeOverPause_ms = 100;
self.addEventListener('message', (event) => {
  if (event.data !== 'take over') return;
  event.waitUntil((async () => {
    for (let tries = 0; tries < kTakeOverTries; ++tries) {
      const windows = await self.clients.matchAll({type: 'window', includeUncontrolled: true});
      const ours = windows.filter((client) => client.url.startsWith(self.registration.scope));
      if (ours.length <= 1) {
        await self.skipWaiting();
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, kTakeOverPause_ms));
    }
  })());
});

// The page's files from the cache, whatever their query (the page's own ?test); the
// folder's address is index.html. Everything else goes to the network as it would.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const key = request.mode === 'navigate' && url.href === self.registration.scope ?
                  fileUrl('index.html') : url.href;
  if (!kUrls.has(key)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCacheName);
    return (await cache.match(key)) || fetch(request);
  })());
});
