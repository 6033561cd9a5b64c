#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sample_sink.h"
#include "platform/speaker.h"
#include "take/midi_file.h"
#include "take/spsc_ring.h"
#include "take/wav_file.h"

namespace kavra {

// The sound of a take, written as it is played: the samples the sound card was fed to a
// WAV file (--wav), the speaker's notes to a MIDI file (--midi-file).
//
// The sound side (the sound card's callback, or the headless front-end's render) hands
// over samples and speaker changes without blocking: they go into lock-free rings, which a
// writer drains. Live, the writer is a thread of this object's own that wakes every
// 20 ms, so neither the callback nor the program's thread ever waits on the disk; headless,
// everything is written at once on the one thread there is.
class TakeFiles : public SampleSink, public SpeakerListener {
 public:
  // Seconds since the start of the take of a speaker change heard at output frame `frame`,
  // read on the rendering thread: frame / 48000 on virtual time, the host's clock live.
  using FrameClock = std::function<double(std::uint64_t frame)>;

  // Who writes: the thread that renders, at once (headless), or a writer thread of this
  // object's own, from the rings (a sound card's callback).
  enum class Writer : std::uint8_t { kAtOnce, kInBackground };

  // Writes the files' beginnings to `wav` and `midi`, newly opened (nullptr: no such file);
  // nullptr and `error` set to one line when one cannot be written.
  static std::unique_ptr<TakeFiles> create(std::unique_ptr<OutputFile> wav,
                                           std::unique_ptr<OutputFile> midi, FrameClock clock,
                                           Writer writer, std::string& error);
  ~TakeFiles() override;
  TakeFiles(const TakeFiles&) = delete;
  TakeFiles& operator=(const TakeFiles&) = delete;

  bool wants_samples() const { return wav_ != nullptr; }

  // --- Sound side ---
  void take_samples(const std::int16_t* samples, std::size_t count) override;
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override;

  // --- Writer side ---

  // Starts the writer thread (kInBackground); until then the rings fill.
  void start_writer();
  // Once the sound side has stopped: writes what is left, ends a note still sounding at
  // `end_s` and closes the track. Returns the lines to report, one for each file that
  // could not be written whole (a full disk, samples the writer could not keep up with).
  std::vector<std::string> finish(double end_s);

 private:
  struct SpeakerChange {
    double seconds = 0;
    std::uint16_t divisor = 0;  // 0: silence
  };
  static constexpr std::size_t kSampleRingCapacity = 1 << 17;  // 2.7 s of sound
  static constexpr std::size_t kChangeRingCapacity = 4096;
  static constexpr int kWriterPeriod_ms = 20;

  TakeFiles(std::unique_ptr<WavFile> wav, std::unique_ptr<MidiFile> midi, FrameClock clock,
            Writer writer);
  // Writes everything waiting in the rings.
  void drain();

  std::unique_ptr<WavFile> wav_;
  std::unique_ptr<MidiFile> midi_;
  FrameClock clock_;
  const bool in_background_;
  SpscRing<std::int16_t> samples_;
  SpscRing<SpeakerChange> changes_;
  std::atomic<std::uint64_t> samples_dropped_{0};
  std::atomic<std::uint64_t> changes_dropped_{0};
  std::vector<std::int16_t> sample_buffer_;
  std::optional<int> sounding_note_;  // MIDI note of the tone now sounding
  bool finished_ = false;
  std::atomic<bool> stop_writer_{false};
  std::thread writer_;
};

}  // namespace kavra
