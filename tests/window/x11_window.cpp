/*
 * Reads a window's pixels from an X server, or sends the window a close message, over a connection
 * opened for that one call. Both entry points take the same path: load libX11, look up the
 * functions, open the display, do the job, close the display, unload the library. The order
 * matters, since the looked-up pointers are good only while the library is loaded. Failure shows
 * in the return value, with its reason in `error`.
 */
#include "window/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace kavra::testing {
namespace {

using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using GetWindowAttributes = Status (*)(Display*, Window, XWindowAttributes*);
using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// Xlib's own handler ends the process on any error; a test must fail instead.
int ignore_error(Display*, XErrorEvent*) {
  // Xlib ignores this value. The failed request itself comes back as 0 or null, and
  // capture_x_window acts on that.
  return 0;
}

using InternAtom = Atom (*)(Display*, const char*, Bool);
using SendEvent = Status (*)(Display*, Window, Bool, long, XEvent*);
using Flush = int (*)(Display*);

// The cast is unchecked, so `Function` must match the real signature of `name`. A missing symbol
// gives null, which callers test for before the first call.
template <typename Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

// The 8-bit level of the channel under `mask` in an X pixel.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit for the loop below to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  // Scales by the channel's largest value, so narrow channels still span 0 to 255: mask 0xF800
  // gives shift 11 and top 31, and pixel 0x8000 becomes 16 * 255 / 31 = 131.
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

// Failures before the display opens return at once; later ones fall through to the shared clean-up
// with `shot` still empty.
std::optional<Screenshot> capture_x_window(const std::string& display_name, unsigned long window_id,
                                           std::string& error) {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = "libX11 is not available";
    return std::nullopt;
  }
  const auto open_display = symbol<OpenDisplay>(library, "XOpenDisplay");
  const auto close_display = symbol<CloseDisplay>(library, "XCloseDisplay");
  const auto get_attributes = symbol<GetWindowAttributes>(library, "XGetWindowAttributes");
  const auto get_image = symbol<GetImage>(library, "XGetImage");
  const auto set_error_handler = symbol<SetErrorHandler>(library, "XSetErrorHandler");
  if (!open_display || !close_display || !get_attributes || !get_image || !set_error_handler) {
    error = "libX11 lacks a function";
    dlclose(library);
    return std::nullopt;
  }
  Display* display = open_display(display_name.c_str());
  if (display == nullptr) {
    error = "cannot open X display " + display_name;
    dlclose(library);
    return std::nullopt;
  }
  const ErrorHandler previous_handler = set_error_handler(ignore_error);
  std::optional<Screenshot> shot;
  XWindowAttributes attributes{};
  if (get_attributes(display, window_id, &attributes) == 0) {
    error = "no such window";
  } else if (XImage* image =
                 get_image(display, window_id, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
    shot.emplace();
    shot->width = attributes.width;
    shot->height = attributes.height;
    shot->pixels.reserve(static_cast<std::size_t>(shot->width) *
                         static_cast<std::size_t>(shot->height));
    for (int y = 0; y < shot->height; ++y) {
      for (int x = 0; x < shot->width; ++x) {
        const unsigned long pixel = image->f.get_pixel(image, x, y);
        // Rows outermost, matching the index Screenshot::at computes. The image's own masks find
        // the colours, whatever the server's pixel layout.
        shot->pixels.push_back(channel(pixel, image->red_mask) << 16 |
                               channel(pixel, image->green_mask) << 8 |
                               channel(pixel, image->blue_mask));
      }
    }
    // Frees the pixel data along with the structure. Like get_pixel, it is reached through the
    // image's own table, so it needs no lookup by name.
    image->f.destroy_image(image);
  } else {
    // XGetImage fails with BadMatch when the window is unmapped or reaches past the screen edge;
    // with ignore_error installed, that arrives here as null.
    error = "the window's picture cannot be read (is all of it on the screen?)";
  }
  close_display(display);
  // The handler is process-wide, so the earlier one is put back, but only after closing, which can
  // still deliver pending errors.
  set_error_handler(previous_handler);
  dlclose(library);
  return shot;
}

// Returns without waiting for the window to close; a caller that needs the end must wait for it
// separately.
bool send_close_request(const std::string& display_name, unsigned long window_id,
                        std::string& error) {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    error = "libX11 is not available";
    return false;
  }
  const auto open_display = symbol<OpenDisplay>(library, "XOpenDisplay");
  const auto close_display = symbol<CloseDisplay>(library, "XCloseDisplay");
  const auto intern_atom = symbol<InternAtom>(library, "XInternAtom");
  const auto send_event = symbol<SendEvent>(library, "XSendEvent");
  const auto flush = symbol<Flush>(library, "XFlush");
  bool sent = false;
  Display* display = nullptr;
  if (!open_display || !close_display || !intern_atom || !send_event || !flush) {
    error = "libX11 lacks a function";
  } else if ((display = open_display(display_name.c_str())) == nullptr) {
    error = "cannot open X display " + display_name;
  } else {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_id;
    event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the payload longs, hence data.l: the protocol atom first, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. A nonzero result means only that the request was queued.
    sent = send_event(display, window_id, False, NoEventMask, &event) != 0;
    flush(display);
    close_display(display);
    if (!sent) error = "the close request could not be sent";
  }
  dlclose(library);
  return sent;
}

}  // namespace kavra::testing
