// The pointers on the canvas (fingers, pens, the mouse), each by its id, queued for the organ
// at the canvas pixel it is over (the organ finds the picture's cell): a pointer's first
// button (a touch, a pen's tip, the mouse's left button) going down and up, for the organ to
// play the drawn keyboard with or else to click; the mouse's right button; every move. The
// pointer is hidden over the picture, whose mouse cursor the organ draws itself. A press also
// starts the sound and gives the canvas the keys, and captures the pointer, so that a slide
// keeps sending its moves however far it goes; the browser's own menu stays away (its touch
// gestures too: index.html's touch-action).

// `push(input)` queues input for the organ, `shownArea()` is where the picture is on the
// canvas, `startSound()` is called on each press.
export function attachPointer({canvas, push, shownArea, startSound}) {
  // Each pointer's buttons held, by its id. A second button pressed while one is held comes
  // as a move.
  const buttonsHeld = new Map();
  function onPointer(event, buttons = event.buttons & 3) {
    const box = canvas.getBoundingClientRect();
    const id = event.pointerId;
    // A mouse or a pen hovers, and the organ's mouse cursor follows it.
    const hovers = event.pointerType === 'touch' ? 0 : 1;
    const held = buttonsHeld.get(id) ?? 0;
    // Every place a move passed, also those the browser folded into one event: a slide over
    // the keyboard strikes each key it crosses.
    const folded = event.type === 'pointermove' && event.getCoalescedEvents
                   ? event.getCoalescedEvents() : [];
    let x = 0;
    let y = 0;
    for (const place of folded.length > 0 ? folded : [event]) {
      x = Math.floor((place.clientX - box.left) * canvas.width / box.width);
      y = Math.floor((place.clientY - box.top) * canvas.height / box.height);
      if ((buttons & 1) === (held & 1)) push(['pointer', 0, hovers, x, y, id]);
    }
    if ((buttons & 1) !== (held & 1)) {
      push([buttons & 1 ? 'pointerDown' : 'pointerUp', 0, hovers, x, y, id]);
    }
    if ((buttons & 2) !== (held & 2)) push(['button', 2, buttons & 2 ? 1 : 0, x, y]);
    if (buttons === 0 && !hovers) {
      buttonsHeld.delete(id);
    } else {
      buttonsHeld.set(id, buttons);
    }
    const shown = shownArea();
    const over = x >= shown.left && x < shown.left + shown.width &&
                 y >= shown.top && y < shown.top + shown.height;
    canvas.style.cursor = over ? 'none' : 'default';
  }
  canvas.addEventListener('pointermove', (event) => onPointer(event));
  canvas.addEventListener('pointerdown', (event) => {
    startSound();
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    onPointer(event);
  });
  canvas.addEventListener('pointerup', (event) => onPointer(event));
  canvas.addEventListener('pointercancel', (event) => onPointer(event, 0));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
}
