// Full screen: the picture and the bar under it fill the screen, by the bar's button or F11
// (keys.js), and the button says which way it goes. A browser that cannot show a page full
// screen (as on an iPhone, where only a video fills it) says so on the button.

export function attachFullScreen({stage, button, canvas}) {
  function toggle() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    } else {
      button.disabled = true;
      button.textContent = 'No full screen';
      button.title = 'This browser cannot show a page full screen';
    }
    canvas.focus();
  }
  button.addEventListener('click', toggle);
  document.addEventListener('fullscreenchange', () => {
    button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });
  return toggle;
}
