#include "take/take_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "platform/midi_note.h"

namespace kavra {

std::unique_ptr<TakeFiles> TakeFiles::create(std::unique_ptr<OutputFile> wav_file,
                                             std::unique_ptr<OutputFile> midi_file,
                                             FrameClock clock, Writer writer, std::string& error) {
  std::unique_ptr<WavFile> wav;
  std::unique_ptr<MidiFile> midi;
  if (wav_file != nullptr) {
    wav = WavFile::create(std::move(wav_file), error);
    if (wav == nullptr) return nullptr;
  }
  if (midi_file != nullptr) {
    midi = MidiFile::create(std::move(midi_file), error);
    if (midi == nullptr) return nullptr;
  }
  return std::unique_ptr<TakeFiles>(
      new TakeFiles(std::move(wav), std::move(midi), std::move(clock), writer));
}

TakeFiles::TakeFiles(std::unique_ptr<WavFile> wav, std::unique_ptr<MidiFile> midi, FrameClock clock,
                     Writer writer)
    : wav_(std::move(wav)),
      midi_(std::move(midi)),
      clock_(std::move(clock)),
      in_background_(writer == Writer::kInBackground),
      samples_(wav_ ? kSampleRingCapacity : 0),
      changes_(kChangeRingCapacity),
      silences_(wav_ ? kSilenceRingCapacity : 0),
      sample_buffer_(wav_ ? kSampleRingCapacity : 0) {}

TakeFiles::~TakeFiles() {
  // MidiFile counts an earlier time as its last one, so an end of 0 closes an open note at the
  // time of the last change.
  if (!finished_) finish(0);
}

void TakeFiles::take_samples(const std::int16_t* samples, std::size_t count) {
  if (!wav_) return;
  frames_taken_ += count;
  const double end_s = clock_(frames_taken_);
  if (unheard_left_ >= count) {
    unheard_left_ -= count;  // placed with the rest of its run
  } else {
    unheard_left_ = 0;
    place(end_s, count, false);
  }
  last_end_s_ = end_s;
  if (in_background_) {
    const std::size_t pushed = samples_.push(samples, count);
    samples_dropped_ += count - pushed;
    wav_frames_ += pushed;
    return;
  }
  // On the one thread there is, nothing waits in the ring: straight to the file.
  wav_->write(samples, count);
  wav_frames_ += count;
}

void TakeFiles::unheard_samples_follow(std::size_t frames) {
  if (!wav_ || frames == 0) return;
  // A clock without a card renders the time that has passed up to now, perhaps seconds of
  // it at once: those samples end now, and only the time before them can be a standstill.
  place(clock_(frames_taken_ + frames), frames, true);
  unheard_left_ = frames;
}

void TakeFiles::place(double end_s, std::size_t frames, bool unheard) {
  const double lasts_s = static_cast<double>(frames) / Speaker::kSampleRate_hz;
  // The time the speaker's clock stood still before these samples: the take's time before
  // its first ones, or a standstill between two blocks far longer than a device's
  // callbacks are ever late (a device's lateness grows with its buffer). A clock that runs
  // a little slow or fast is no standstill: its samples are written as they come.
  double stood_s = 0;
  if (!clock_started_) {
    stood_s = end_s - lasts_s;
    clock_started_ = true;
  } else if (const double gap_s = end_s - last_end_s_ - lasts_s;
             gap_s > (unheard ? kLongestLateness_s : std::max(kLongestLateness_s, 4 * lasts_s))) {
    stood_s = gap_s;
  }
  if (stood_s > 0) {
    add_silence(static_cast<std::uint64_t>(std::llround(stood_s * Speaker::kSampleRate_hz)));
  }
}

void TakeFiles::add_silence(std::uint64_t frames) {
  if (!in_background_) {
    write_silence(frames);
  } else {
    const Silence silence{wav_frames_, frames};
    if (silences_.push(&silence, 1) == 0) return;  // the WAV file is then short by it
  }
  wav_frames_ += frames;
}

void TakeFiles::write_silence(std::uint64_t frames) {
  static constexpr std::int16_t kZeros[4096] = {};
  while (frames > 0) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(frames, std::size(kZeros)));
    if (!wav_->write(kZeros, step)) return;
    frames -= step;
  }
}

void TakeFiles::speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) {
  if (!midi_) return;
  // The clock is read here, not in drain, so a change keeps the time it was heard even when it is
  // written a period later.
  const SpeakerChange change{clock_(frame), divisor.value_or(0)};
  if (changes_.push(&change, 1) == 0) ++changes_dropped_;
  if (!in_background_) drain();
}

void TakeFiles::start_writer() {
  if (!in_background_ || writer_.joinable() || finished_) return;
  writer_ = std::thread([this] {
    while (!stop_writer_.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWriterPeriod_ms));
      drain();
    }
  });
}

void TakeFiles::drain_samples() {
  while (true) {
    if (!next_silence_) {
      Silence silence;
      if (silences_.pop(&silence, 1) == 1) next_silence_ = silence;
    }
    std::size_t most = sample_buffer_.size();
    if (next_silence_) {
      const std::uint64_t written = wav_->samples_written();
      if (written >= next_silence_->at_frame || !wav_->error().empty()) {
        write_silence(next_silence_->frames);
        next_silence_.reset();
        continue;
      }
      most = static_cast<std::size_t>(
          std::min<std::uint64_t>(most, next_silence_->at_frame - written));
    }
    const std::size_t count = samples_.pop(sample_buffer_.data(), most);
    if (count == 0) return;
    wav_->write(sample_buffer_.data(), count);
  }
}

void TakeFiles::drain() {
  if (wav_ && in_background_) drain_samples();
  if (midi_) {
    SpeakerChange change;
    bool any = false;
    while (changes_.pop(&change, 1) == 1) {
      if (sounding_note_) midi_->note_off(change.seconds, *sounding_note_);
      sounding_note_.reset();
      if (change.divisor != 0) {
        sounding_note_ = midi_note_for_divisor(change.divisor);
        midi_->note_on(change.seconds, *sounding_note_);
      }
      any = true;
    }
    if (any) midi_->flush();
  }
}

std::vector<std::string> TakeFiles::finish(double end_s) {
  std::vector<std::string> problems;
  if (finished_) return problems;
  finished_ = true;
  if (writer_.joinable()) {
    stop_writer_.store(true, std::memory_order_release);
    writer_.join();
  }
  drain();
  if (wav_) {
    if (!wav_->error().empty()) {
      problems.push_back(wav_->error());
    } else if (samples_dropped_ > 0) {
      problems.push_back("the WAV file misses " + std::to_string(samples_dropped_.load()) +
                         " samples: writing could not keep up with the sound card");
    }
  }
  if (midi_) {
    // Looked at after the drain, since the last queued change may have started or ended a note.
    if (sounding_note_) {
      midi_->note_off(end_s, *sounding_note_);
      sounding_note_.reset();
      midi_->flush();
    }
    if (!midi_->error().empty()) {
      problems.push_back(midi_->error());
    } else if (changes_dropped_ > 0) {
      problems.push_back("the MIDI file misses " + std::to_string(changes_dropped_.load()) +
                         " notes: writing could not keep up with the sound card");
    }
  }
  return problems;
}

}  // namespace kavra
