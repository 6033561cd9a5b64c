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
// Both files keep the take's clock, the one the script's waits count: the WAV file's
// sample n is heard at n / 48000 s on it, as in a replay. Live, the speaker's clock starts
// a little after the take (the sound card or the unheard clock opens first) and can stand
// still (the process stopped, a device that stalled); the WAV file holds silence for that
// time, so its notes sit where the MIDI file and the script have them.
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
  void unheard_samples_follow(std::size_t frames) override;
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
  // Silence the WAV file holds at `at_frame` (its own sample count) before what follows.
  struct Silence {
    std::uint64_t at_frame = 0;
    std::uint64_t frames = 0;
  };
  static constexpr std::size_t kSampleRingCapacity = 1 << 17;  // 2.7 s of sound
  static constexpr std::size_t kChangeRingCapacity = 4096;
  static constexpr std::size_t kSilenceRingCapacity = 256;
  // A pause between two blocks of samples longer than their own length by more than this
  // (or than four times their length) is the speaker's clock standing still, which the WAV
  // file fills with silence; a device's callbacks come a little late or in bursts, which is
  // no standstill.
  static constexpr double kLongestLateness_s = 0.05;
  static constexpr int kWriterPeriod_ms = 20;

  TakeFiles(std::unique_ptr<WavFile> wav, std::unique_ptr<MidiFile> midi, FrameClock clock,
            Writer writer);
  // Writes everything waiting in the rings.
  void drain();
  // Writes the samples waiting in the ring, with the silences in their places.
  void drain_samples();
  // Sound side: `frames` samples, a device's or an unheard run's, end at `end_s` on the
  // take's clock. Before the first samples, or after a standstill of the speaker's clock,
  // the WAV file gets silence for that time first.
  void place(double end_s, std::size_t frames, bool unheard);
  // Sound side: the WAV file holds `frames` of silence next.
  void add_silence(std::uint64_t frames);
  void write_silence(std::uint64_t frames);

  std::unique_ptr<WavFile> wav_;
  std::unique_ptr<MidiFile> midi_;
  FrameClock clock_;
  const bool in_background_;
  SpscRing<std::int16_t> samples_;
  SpscRing<SpeakerChange> changes_;
  SpscRing<Silence> silences_;
  // Sound side: the speaker's frames given to take_samples, and the WAV file's length once
  // everything handed over is written (silences included).
  std::uint64_t frames_taken_ = 0;
  std::uint64_t wav_frames_ = 0;
  bool clock_started_ = false;
  double last_end_s_ = 0;  // the take's clock at the end of the last samples
  // Samples of an unheard run still to come, placed as one when it was announced.
  std::size_t unheard_left_ = 0;
  // Writer side: a silence taken from its ring whose place has not been reached yet.
  std::optional<Silence> next_silence_;
  std::atomic<std::uint64_t> samples_dropped_{0};
  std::atomic<std::uint64_t> changes_dropped_{0};
  std::vector<std::int16_t> sample_buffer_;
  std::optional<int> sounding_note_;  // MIDI note of the tone now sounding
  bool finished_ = false;
  std::atomic<bool> stop_writer_{false};
  std::thread writer_;
};

}  // namespace kavra
