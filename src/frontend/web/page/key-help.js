// The Keys control and the key help: under the drawn keyboard, the player's own key for each
// white key, laid over the picture's cells while a play is past its welcome screen (which
// shows the keys itself). The labels are the keyboard layout's where the browser tells it,
// else a US keyboard's. Whether it is on is kept between visits.

import {kNoteCodes} from './keys.js';
import {keepSetting, setting} from './settings.js';

const kKeyHelpRow = 21;  // the empty row under the keyboard, from 1
const kFirstWhiteColumn = 6;  // each white key is two columns wide, from here on
const kColumns = 80;  // the picture's text cells
const kRows = 25;

const usLabel = (code) => code.replace(/^(Key|Digit)/, '')
    .replace(/^Minus$/, '-').replace(/^Equal$/, '=').replace(/^Backslash$/, '\\');

// `shownArea()`: where the picture is on the canvas, in canvas pixels.
export function attachKeyHelp({canvas, button, element, shownArea}) {
  let keyLabels = kNoteCodes.map(usLabel);
  const keyLabelSpans = kNoteCodes.map(() => element.appendChild(document.createElement('span')));
  let keysOn = setting('keys') === 'on';
  let keyHelpPlace = '';
  let playing = false;  // between the start of a play and its end
  // Whether this play has left the welcome screen, which any key, click or note does.
  let pastWelcome = false;
  function showKeyLabels() {
    keyLabelSpans.forEach((span, i) => { span.textContent = keyLabels[i]; });
  }
  function readLayout() {
    if (!navigator.keyboard || typeof navigator.keyboard.getLayoutMap !== 'function') return;
    navigator.keyboard.getLayoutMap().then((layout) => {
      keyLabels = kNoteCodes.map((code) => {
        const label = layout.get(code);
        return label && code.startsWith('Key') ? label.toUpperCase() : label || usLabel(code);
      });
      showKeyLabels();
    }, () => {});
  }
  function place() {
    const area = shownArea();
    const shown = keysOn && playing && pastWelcome && area.width > 0;
    element.hidden = !shown;
    if (!shown) return;
    const toCss = canvas.clientWidth / canvas.width;
    const cellWidth = area.width * toCss / kColumns;
    const cellHeight = area.height * toCss / kRows;
    const where = [area.left, area.top, cellWidth, cellHeight].join(' ');
    if (where === keyHelpPlace) return;
    keyHelpPlace = where;
    Object.assign(element.style, {
      left: `${canvas.offsetLeft + area.left * toCss}px`,
      top: `${canvas.offsetTop + area.top * toCss + (kKeyHelpRow - 1) * cellHeight}px`,
      width: `${kColumns * cellWidth}px`,
      height: `${cellHeight}px`,
      fontSize: `${Math.round(cellHeight * 0.6)}px`,
      lineHeight: `${cellHeight}px`,
    });
    keyLabelSpans.forEach((span, i) => {
      Object.assign(span.style, {left: `${(kFirstWhiteColumn - 1 + 2 * i) * cellWidth}px`,
                                 width: `${2 * cellWidth}px`});
    });
  }
  function setKeysOn(on) {
    keysOn = on;
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (on) readLayout();
    place();
  }
  button.addEventListener('click', () => {
    setKeysOn(!keysOn);
    keepSetting('keys', keysOn ? 'on' : 'off');
    canvas.focus();
  });
  showKeyLabels();
  setKeysOn(keysOn);

  return {
    place,
    playStarted() {
      playing = true;
      pastWelcome = false;
    },
    playEnded() {
      playing = false;
      place();
    },
    // Each input queued for the organ: a key, a press or a note leaves the welcome screen.
    queued([kind, , down]) {
      if (pastWelcome || !playing) return;
      if (kind === 'keyDown' || (kind === 'button' && down) || kind === 'pointerDown' ||
          kind === 'midi') {
        pastWelcome = true;
        place();
      }
    },
  };
}
