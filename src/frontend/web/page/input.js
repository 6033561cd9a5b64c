// The organ's input queue and its sleeps. The page's events (keys.js, pointer.js, midi.js,
// the canvas's size) are queued here by their kind's name; the organ's host takes them only
// in its wait (WebHost::wait), numbered as the organ numbers the kinds (told as it opens). A
// sleep of the host gives the browser its turn and ends at its deadline or at the next input,
// whichever is first.

const kQuickTurn_ms = 4;  // shorter sleeps take a message turn, not a (clamped) timer
const kLongestTimer_ms = 2 ** 31 - 1;

export function createInputQueue() {
  const queue = [];
  let kinds = null;  // PageInput::Kind's numbers by name, once the organ tells them
  let wake = null;
  let timer = 0;
  const turns = new MessageChannel();
  let turnDone = null;
  turns.port1.onmessage = () => {
    const resolve = turnDone;
    turnDone = null;
    if (resolve !== null) resolve();
  };

  return {
    // Queues [kind name, its numbers] and wakes a sleeping host.
    push(input) {
      queue.push(input);
      if (wake !== null) {
        const resolve = wake;
        wake = null;
        clearTimeout(timer);
        resolve();
      }
    },
    clear() { queue.length = 0; },
    useKinds(told) { kinds = told; },
    // The oldest input as the host takes it, [kind number, its numbers], or null.
    next() {
      if (queue.length === 0) return null;
      const [kind, ...values] = queue.shift();
      return [kinds[kind], ...values];
    },
    sleep(ms) {
      return new Promise((resolve) => {
        if (queue.length > 0 || ms < kQuickTurn_ms) {
          turnDone = resolve;
          turns.port2.postMessage(0);
          return;
        }
        wake = resolve;
        // Without a deadline only input ends the sleep (a timer's delay past 2^31 - 1 ms
        // would fire at once).
        if (ms > kLongestTimer_ms) return;
        // Chromium rounds a timer's delay down to whole milliseconds: rounded up here, the
        // sleep ends at or just after its deadline instead of just before it, which would
        // leave the rest to a string of quick turns.
        timer = setTimeout(() => {
          wake = null;
          resolve();
        }, Math.ceil(ms));
      });
    },
  };
}
