// Makes the page an app that installs and plays offline: index.html links its manifest,
// and this registers the service worker (service-worker.js) that keeps the page's files.
// A newer build found on a visit takes over at once while the organ is untouched (no key
// or press yet) and no other page of it is open: the page reloads into it, every file from
// the new build. Otherwise the page keeps its build, and the new one runs from the next
// visit. A registration the browser refuses leaves a word on the note line.

export function installOffline({note}) {
  const serviceWorker = navigator.serviceWorker;
  if (!serviceWorker) return;  // file:// or plain http to another host: online only
  let touched = false;
  for (const type of ['keydown', 'pointerdown']) {
    window.addEventListener(type, () => { touched = true; }, {capture: true, once: true});
  }
  let tookOver = false;
  // Taking over only after the load event: every file this page needs has been asked of
  // the build it runs.
  function offer(worker) {
    if (touched || !serviceWorker.controller || worker.state !== 'installed') return;
    tookOver = true;
    worker.postMessage('take over');
  }
  serviceWorker.addEventListener('controllerchange', () => {
    if (tookOver) location.reload();
  });
  window.addEventListener('load', async () => {
    let registration;
    try {
      registration = await serviceWorker.register('service-worker.js');
    } catch (error) {
      // The page plays while online.
      note.offlineFailed(`the browser did not keep its files (${error.message || error})`);
      return;
    }
    const watch = (worker) => {
      if (!worker) return;
      offer(worker);
      worker.addEventListener('statechange', () => offer(worker));
    };
    watch(registration.waiting);
    watch(registration.installing);
    registration.addEventListener('updatefound', () => watch(registration.installing));
  });
}
