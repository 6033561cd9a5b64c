#pragma once

namespace kavra::window {

// What the X server's extensions say of the OpenGL a window on it would get.
struct DisplayGlExtensions {
  bool glx = false;         // GLX: any OpenGL at all
  bool direct = false;      // DRI3 or DRI2: Mesa's drivers can reach a GPU through it
  bool nvidia_glx = false;  // NV-GLX: NVIDIA's own driver
};

// Whether the OpenGL a window would get draws on a GPU: the server offers GLX and a way to
// a GPU (DRI3, DRI2, NVIDIA's own), and LIBGL_ALWAYS_SOFTWARE (`always_software`, null when
// unset) does not ask for Mesa's software drivers. Without, any OpenGL is software (llvmpipe,
// softpipe, swrast), which costs more than SDL's own software renderer.
bool draws_on_a_gpu(const DisplayGlExtensions& extensions, const char* always_software);

// Whether a window on SDL's video driver draws with OpenGL: on X11, where the display's
// OpenGL draws on a GPU (asked of the server, on a connection of its own); on other
// drivers, wherever OpenGL is there, as SDL chooses.
bool window_wants_opengl();

}  // namespace kavra::window
