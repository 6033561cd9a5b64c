// The keyboard, by physical position (KeyboardEvent.code, which the organ maps to its make
// codes, key_codes.cpp): while a play runs, the organ's keys are kept from the browser and
// every key is queued for the organ; F11 is full screen. Losing the focus or the page going
// out of sight lets every key go, as the browser tells of no key-up then.

// The organ's keyboard, its white keys from the lowest C up, each playing its sharp with
// Shift (the key help shows them in this order).
export const kNoteCodes = ['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM',
                           'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ',
                           'KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU',
                           'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7',
                           'Digit8', 'Digit9', 'Digit0', 'Minus', 'Equal', 'Backslash', 'F1', 'F2'];
// The keys the organ uses, kept from the browser while it plays (F1 help, F3 find, Space
// scrolling or pressing a button); every other key the organ is given does what the
// browser does with it too (Tab the focus, Escape out of full screen, F5 reload).
const kOrganCodes = new Set([...kNoteCodes, 'Comma', 'Period', 'Slash', 'KeyK', 'KeyL',
                             'Semicolon', 'Quote', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft',
                             'BracketRight', 'Space', 'F3']);

// `playing()`: whether a play runs; `startSound()` on every key down (a gesture the audio
// context may start with).
export function attachKeys({push, playing, startSound, toggleFullScreen}) {
  const keyCodes = new Map();  // KeyboardEvent.code -> make code, as the organ gives them
  function onKey(event, down) {
    if (event.code === 'F11') {
      event.preventDefault();
      if (down && !event.repeat) toggleFullScreen();
      return;
    }
    if (down) startSound();
    const makeCode = keyCodes.get(event.code);
    // Between plays the keys are the page's again (Enter on "Play again").
    if (makeCode === undefined || !playing()) return;
    // Not even the organ's keys when they are the browser's own Ctrl and Meta shortcuts.
    if (kOrganCodes.has(event.code) && !(event.ctrlKey || event.metaKey)) event.preventDefault();
    push(down ? ['keyDown', makeCode, event.repeat ? 1 : 0, 0, 0]
              : ['keyUp', makeCode, 0, 0, 0]);
  }
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  const releaseAll = () => push(['releaseAll', 0, 0, 0, 0]);
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') releaseAll();
  });
  return {
    // The organ's make code for a KeyboardEvent.code (run_web.cpp tells them all).
    keyCode(code, makeCode) { keyCodes.set(code, makeCode); },
  };
}
