/*
 * Claims the files of a take together, moves the script to recorder_ and the sound and notes to
 * sound_, and finishes both at the end. outputs_ stays behind knowing which files were created,
 * which discard() relies on.
 */
#include "take/live_take.h"

namespace kavra {

std::unique_ptr<LiveTake> LiveTake::open(const Files& files, const TakeRecorder::Start& start,
                                         TakeFiles::FrameClock clock, std::string& error) {
  if (files.record.empty() && files.wav.empty() && files.midi.empty()) return nullptr;
  auto take = std::make_unique<LiveTake>();
  take->outputs_ = OutputFiles::open(
      {{"--record", files.record}, {"--wav", files.wav, true}, {"--midi-file", files.midi, true}},
      files.in_use, files.overwrite, error, files.waiting);
  if (take->outputs_ == nullptr) return nullptr;
  if (std::unique_ptr<OutputFile> record = take->outputs_->take("--record")) {
    take->recorder_ = TakeRecorder::create(std::move(record), start, error);
    // Destroying the take does not unlink anything, so files already created must be removed
    // before it goes.
    if (take->recorder_ == nullptr) {
      take->discard();
      return nullptr;
    }
  }
  std::unique_ptr<OutputFile> wav = take->outputs_->take("--wav");
  std::unique_ptr<OutputFile> midi = take->outputs_->take("--midi-file");
  // One TakeFiles serves both outputs and either may be null: with --midi-file alone, wav is null
  // and sound_ still exists.
  if (wav != nullptr || midi != nullptr) {
    take->sound_ = TakeFiles::create(std::move(wav), std::move(midi), std::move(clock),
                                     TakeFiles::Writer::kInBackground, error);
    if (take->sound_ == nullptr) {
      take->discard();
      return nullptr;
    }
  }
  return take;
}

void LiveTake::start_writing() {
  if (sound_) sound_->start_writer();
}

void LiveTake::discard() {
  if (outputs_) outputs_->remove_created();
}

std::vector<std::string> LiveTake::finish(double end_s) {
  std::vector<std::string> problems;
  // A problem in the script is only collected, so the sound and notes are still finished after it.
  if (recorder_) {
    const std::string problem = recorder_->finish(end_s);
    if (!problem.empty()) problems.push_back(problem);
  }
  if (sound_) {
    for (std::string& problem : sound_->finish(end_s)) problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace kavra
