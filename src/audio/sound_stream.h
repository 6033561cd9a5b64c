#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "audio/callback_stall.h"
#include "audio/late_callbacks.h"
#include "audio/realtime_priority.h"
#include "audio/sound_facts.h"
#include "platform/sample_sink.h"
#include "platform/speaker.h"
#include "platform/unheard_samples.h"

namespace kavra {

class JackConnection;

// Where every device callback gets its samples: the speaker, with the callbacks'
// pace watched for drop-outs and a copy of each buffer for the tap. Outlives every stream
// that feeds from it.
struct SampleSource {
  Speaker* speaker = nullptr;
  SampleSink* tap = nullptr;  // not owned; may be null
  LateCallbacks late;
  CallbackStall stall;
  RealtimePriority priority;
  // The speaker's frame after the last buffer a device took: how far the device has pulled.
  std::atomic<std::uint64_t> pulled_to{0};

  // Fills one device buffer of `frames` mono samples. The one place the device's buffers
  // are made.
  void fill(std::int16_t* out, std::size_t frames) {
    note_callback(frames, Speaker::kSampleRate_hz);
    render(out, frames);
  }

  // Notes a device callback for `frames` frames at the device's `sample_rate_hz`: its
  // thread's priority, its pace and that callbacks still come.
  void note_callback(std::size_t frames, int sample_rate_hz) {
    priority.raise_this_thread();
    late.note(frames, sample_rate_hz);
    stall.note();
  }

  // Renders `frames` samples at the speaker's rate, for a device that takes another rate
  // and notes its callbacks itself.
  void render(std::int16_t* out, std::size_t frames) {
    speaker->render(out, frames);
    if (tap != nullptr) tap->take_samples(out, frames);
    pulled_to.store(speaker->frames_rendered(), std::memory_order_relaxed);
  }

  // Runs the sample clock for `frames` with no device to hear it; the tap still gets the
  // samples, so a recording keeps its time.
  void fill_unheard(std::size_t frames) { run_unheard(*speaker, tap, frames); }
};

// One open stream to a sound device or server, pulling from a SampleSource.
class SoundStream {
 public:
  // Closes the stream; its callback has returned when this returns.
  virtual ~SoundStream() = default;
  // True once the device or server has gone away; the stream is then as good as closed.
  virtual bool lost() const = 0;
  // A descriptor that poll() sees readable when the server tells of a change (its going
  // away among them; lost() says which), for a stream whose server tells; -1 for a stream
  // that must be looked at from time to time.
  virtual int change_notice_fd() const { return -1; }
  // What was obtained; the latency only where it costs no round trip to a server.
  virtual SoundFacts facts() const = 0;
};

// Registers one mono output port "audio_out" on `jack`'s client on the running JACK server
// (never starting one), connects it to the server's physical playback ports, and starts
// it. The server's period is the buffer. Null, with `why` set, when there is no server or
// it refuses the client or the port.
std::unique_ptr<SoundStream> open_jack_stream(SampleSource& source, JackConnection& jack,
                                              std::string& why);

// Opens SDL's default audio device through the audio driver SDL has initialised, at
// `buffer_frames`, and starts it. Null, with `why` set, when it cannot open.
std::unique_ptr<SoundStream> open_sdl_stream(SampleSource& source, int buffer_frames,
                                             std::string& why);

}  // namespace kavra
