#include "take/take_files.h"

#include <chrono>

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
      sample_buffer_(wav_ ? kSampleRingCapacity : 0) {}

TakeFiles::~TakeFiles() {
  if (!finished_) finish(0);
}

void TakeFiles::take_samples(const std::int16_t* samples, std::size_t count) {
  if (!wav_) return;
  if (in_background_) {
    samples_dropped_ += count - samples_.push(samples, count);
    return;
  }
  // On the one thread there is, nothing waits in the ring: straight to the file.
  wav_->write(samples, count);
}

void TakeFiles::speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) {
  if (!midi_) return;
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

void TakeFiles::drain() {
  if (wav_) {
    std::size_t count = 0;
    while ((count = samples_.pop(sample_buffer_.data(), sample_buffer_.size())) > 0) {
      wav_->write(sample_buffer_.data(), count);
    }
  }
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
