#pragma once

#include <memory>
#include <string>
#include <vector>

#include "take/output_files.h"
#include "take/take_files.h"
#include "take/take_recorder.h"

namespace kavra {

// The files a live take is written to, as the command line asked: its input as a script
// (--record), its sound (--wav) and its notes (--midi-file). All are created together
// before play starts (see OutputFiles), so a file that cannot be written is an error while
// the terminal is still the shell's, and leaves no file behind.
class LiveTake {
 public:
  struct Files {
    std::string record;  // empty: not asked for
    std::string wav;
    std::string midi;
    bool overwrite = false;
    // The files the run uses otherwise, that no take file may name (see OutputFiles).
    std::vector<OutputFiles::Named> in_use;
    // Told when a take file is a pipe that waits for its reader.
    OutputFiles::WaitNote waiting;
  };

  // nullptr when nothing was asked for, or (with `error` set) when a file cannot be
  // written; then no file was created or changed.
  static std::unique_ptr<LiveTake> open(const Files& files, const TakeRecorder::Start& start,
                                        TakeFiles::FrameClock clock, std::string& error);

  // The recorder of the machine's input, or nullptr without --record.
  TakeRecorder* recorder() { return recorder_.get(); }
  // The sound card's tap, or nullptr without --wav.
  SampleSink* sample_tap() { return sound_ && sound_->wants_samples() ? sound_.get() : nullptr; }
  // The speaker's listener, or nullptr without --wav and --midi-file.
  SpeakerListener* speaker_listener() { return sound_.get(); }

  // Once the sound card is playing: the sound is written from now on, off its thread.
  void start_writing();
  // After the program ended at host time `end_s` and the sound card closed: finishes every
  // file. Returns the lines to report, one for each file not written whole.
  std::vector<std::string> finish(double end_s);
  // The run was refused after the take opened, before play: removes the files the take
  // created, so a corrected retry finds none in its way.
  void discard();

 private:
  std::unique_ptr<OutputFiles> outputs_;
  std::unique_ptr<TakeRecorder> recorder_;
  std::unique_ptr<TakeFiles> sound_;
};

}  // namespace kavra
