// The note line under the picture: what the player needs to know to hear the organ, or why it
// cannot start, sound or play offline, and what to do. Its parts are told by the modules that
// find them out; the line shows the one that matters most.

// A page opened from a file cannot load its other files, and what to do about it.
export const kFromFile = location.protocol === 'file:';
export const kOverAServer = 'the browser keeps a page opened from a file from loading its ' +
                            'files: open it through a web server (`script/web` serves it)';

export function createNote(element) {
  let organProblem = null;  // the organ itself cannot start: said whatever the sound
  let soundProblem = null;  // why the organ's sound cannot be had
  let soundState = 'none';  // the audio context's state, 'none' without Web Audio
  let offlineProblem = null;  // why the page cannot be kept for playing offline

  function show() {
    let text;
    if (organProblem !== null) {
      text = organProblem;
    } else if (soundProblem !== null) {
      text = `The organ plays silently: ${soundProblem}.`;
    } else if (soundState === 'none') {
      text = 'This browser has no Web Audio: the organ plays silently.';
    } else if (soundState !== 'running') {
      text = 'Sound starts with the first key or click.';
    } else {
      text = '';
    }
    if (offlineProblem !== null) text = `${text} ${offlineProblem}`.trim();
    element.textContent = text;
  }

  // Says the organ cannot start, and why (a whole sentence).
  function cannotStart(why) {
    organProblem = why;
    show();
  }

  return {
    show,
    cannotStart,
    // Says one of the organ's files did not load (`what`, which and how).
    cannotLoad(what) {
      cannotStart(kFromFile
          ? `The organ cannot start here: ${kOverAServer}.`
          : `The organ did not load (${what}): reload the page; if that does not help, ` +
            'the site lacks that file or does not serve it as it is.');
    },
    soundFailed(why) {
      soundProblem = why;
      show();
    },
    soundStateIs(state) {
      soundState = state;
      show();
    },
    offlineFailed(why) {
      offlineProblem = `It will not play offline: ${why}.`;
      show();
    },
    // A line the organ itself puts there (run_web.cpp), until the next change of the others.
    say(text) { element.textContent = text; },
    text: () => element.textContent,
  };
}
