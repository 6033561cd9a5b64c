/*
 * Ties the optional outputs of a take into one object: open creates those asked for, start_writing
 * starts the sound writer, and finish closes them and gathers their problems. An output not
 * requested stays a null pointer, which the later calls skip.
 */
#include "take/live_take.h"

namespace kavra {

std::unique_ptr<LiveTake> LiveTake::open(const Files& files, const TakeRecorder::Start& start,
                                         TakeFiles::FrameClock clock, std::string& error) {
  if (files.record.empty() && files.wav.empty() && files.midi.empty()) return nullptr;
  auto take = std::make_unique<LiveTake>();
  if (!files.record.empty()) {
    take->recorder_ = TakeRecorder::create(files.record, files.overwrite, start, error);
    // An empty `error` tells "nothing asked for" from this failure.
    if (take->recorder_ == nullptr) return nullptr;
  }
  if (!files.wav.empty() || !files.midi.empty()) {
    // One TakeFiles serves both sound and notes, so either path alone creates it.
    take->sound_ = TakeFiles::create({files.wav, files.midi, files.overwrite}, std::move(clock),
                                     TakeFiles::Writer::kInBackground, error);
    if (take->sound_ == nullptr) return nullptr;
  }
  return take;
}

void LiveTake::start_writing() {
  if (sound_) sound_->start_writer();
}

std::vector<std::string> LiveTake::finish(double end_s) {
  std::vector<std::string> problems;
  if (recorder_) {
    const std::string problem = recorder_->finish(end_s);
    if (!problem.empty()) problems.push_back(problem);
  }
  // Runs even if the recorder reported a problem.
  if (sound_) {
    for (std::string& problem : sound_->finish(end_s)) problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace kavra
