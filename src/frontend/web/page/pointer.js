// The pointer on the canvas: its moves and its first two buttons queued for the organ at the
// canvas pixel it is over (the organ finds the picture's cell), the pointer hidden over the
// picture, whose mouse cursor the organ draws itself. A press also starts the sound and
// gives the canvas the keys; the browser's own menu stays away.

// `push(input)` queues input for the organ, `shownArea()` is where the picture is on the
// canvas, `startSound()` is called on each press.
export function attachPointer({canvas, push, shownArea, startSound}) {
  let buttonsHeld = 0;
  function onPointer(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
    push(['pointer', 0, 0, x, y]);
    // Buttons by the pointer's button state: a second button pressed while one is held
    // comes as a move.
    const buttons = event.buttons & 3;
    for (const [bit, which] of [[1, 0], [2, 2]]) {
      if ((buttons & bit) !== (buttonsHeld & bit)) {
        push(['button', which, buttons & bit ? 1 : 0, x, y]);
      }
    }
    buttonsHeld = buttons;
    const shown = shownArea();
    const over = x >= shown.left && x < shown.left + shown.width &&
                 y >= shown.top && y < shown.top + shown.height;
    canvas.style.cursor = over ? 'none' : 'default';
  }
  canvas.addEventListener('pointermove', onPointer);
  canvas.addEventListener('pointerdown', (event) => {
    startSound();
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    onPointer(event);
  });
  canvas.addEventListener('pointerup', onPointer);
  canvas.addEventListener('pointercancel', (event) => onPointer({
    clientX: event.clientX, clientY: event.clientY, buttons: 0,
  }));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
}
