// The canvas and the organ's picture on it. The canvas fills its place at the screen's own
// pixels; when its size changes the organ is asked to redraw (it places the picture itself,
// WebHost::layout). The picture comes as the organ draws its pixels, is scaled by a whole
// number without smoothing, then smoothed to the place the organ chose, so that its cells
// stay even at any size.

export function createPicture({canvas, resized, shown}) {
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');
  let image = null;  // the organ's picture, made at its size once the organ tells it
  let imageWords = null;
  const scaled = document.createElement('canvas');
  const scaledContext = scaled.getContext('2d');
  const context = canvas.getContext('2d', {alpha: false});
  let shownArea = {left: 0, top: 0, width: 0, height: 0};
  let frames = 0;

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    resized();
  }
  new ResizeObserver(fitCanvas).observe(canvas);
  fitCanvas();

  return {
    canvasSize: () => [canvas.width, canvas.height],
    // Where on the canvas the picture is, in canvas pixels.
    shownArea: () => shownArea,
    frames: () => frames,
    // The picture's size in pixels, as the organ tells it.
    size(width, height) {
      if (image && image.width === width && image.height === height) return;
      picture.width = width;
      picture.height = height;
      image = pictureContext.createImageData(width, height);
      imageWords = new Uint32Array(image.data.buffer);
    },
    // `pixels` as 0xRRGGBB words (new ones where `changed`), at `scale` then in the box.
    show(pixels, changed, left, top, width, height, scale) {
      if (changed) {
        for (let i = 0; i < pixels.length; ++i) {
          const rgb = pixels[i];
          imageWords[i] = 0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
        pictureContext.putImageData(image, 0, 0);
      }
      if (scaled.width !== picture.width * scale || scaled.height !== picture.height * scale) {
        scaled.width = picture.width * scale;
        scaled.height = picture.height * scale;
      }
      scaledContext.imageSmoothingEnabled = false;
      scaledContext.drawImage(picture, 0, 0, scaled.width, scaled.height);
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.imageSmoothingEnabled = true;
      context.drawImage(scaled, left, top, width, height);
      shownArea = {left, top, width, height};
      shown();
      ++frames;
    },
  };
}
