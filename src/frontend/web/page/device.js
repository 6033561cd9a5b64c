// The page on a phone or a tablet: the first touch fills the screen with the organ, where
// the browser lets a page do that, and turns the screen sideways where it can be locked;
// where a page cannot have full screen (an iPhone) the touch only plays. Each touch's lift is
// a chance to start the sound too, since most browsers but Chromium take a touch as the
// player's gesture only then.

// Full screen for `stage` at the first touch (a finger, not a mouse or a pen), and
// `startSound()` as each touch lifts.
export function attachDevice({stage, startSound}) {
  window.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') startSound();
  }, true);
  const ask = () => {
    if (!document.fullscreenEnabled || typeof stage.requestFullscreen !== 'function' ||
        document.fullscreenElement) {
      return;
    }
    stage.requestFullscreen({navigationUI: 'hide'})
        .then(() => screen.orientation?.lock?.('landscape'))
        .catch(() => {});  // refused, or no lock here: the organ plays as it is
  };
  const onDown = (down) => {
    if (down.pointerType !== 'touch' || !down.isPrimary) return;
    window.removeEventListener('pointerdown', onDown, true);
    // Chromium lets a touch ask as it goes down; other browsers only once it lifts.
    if (navigator.userActivation?.isActive) {
      ask();
      return;
    }
    const onEnd = (end) => {
      if (end.pointerId !== down.pointerId) return;
      window.removeEventListener('pointerup', onEnd, true);
      window.removeEventListener('pointercancel', onEnd, true);
      if (end.type === 'pointerup') {
        ask();
      } else {
        window.addEventListener('pointerdown', onDown, true);
      }
    };
    window.addEventListener('pointerup', onEnd, true);
    window.addEventListener('pointercancel', onEnd, true);
  };
  window.addEventListener('pointerdown', onDown, true);
}
