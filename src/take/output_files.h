#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "take/output_file.h"

namespace kavra {

// The files one run writes (--record, --wav, --midi-file), claimed together before any is
// written, so that a run refused for one of them leaves none behind: no new file, and no
// file emptied for --force. Two outputs naming one file, or an output naming a file the
// run uses otherwise (the script it reads, the standard output its transcript goes to),
// are refused even with --force. A file is the same file by its identity where it exists
// (so hard and symbolic links, "./x" for "x" and /dev/stdout count), and by the path it
// would be created at where it does not. An output written back into as it grows (a
// header kept up to date) is refused where it cannot seek: a pipe, a socket, a terminal.
class OutputFiles {
 public:
  struct Named {
    // As the user knows it: "--wav"; for a file in use, what it is: "the script being read".
    std::string name;
    std::string path;    // empty: not asked for; "-" among the files in use: standard input
    bool seeks = false;  // an output written back into, not only appended to
    int fd = -1;         // a file in use known by its open descriptor, not by a path
  };
  // Told once when an output is a pipe that nobody reads yet, before the wait for a reader.
  using WaitNote = std::function<void(const std::string& line)>;

  // Checks every output against the files in use, the outputs before it, and the file
  // already there (kept unless `overwrite`); then opens them all, creating the new ones,
  // and only once all are open empties those overwritten. An output that is a pipe
  // without a reader waits for one, after `waiting` is told; a signal that interrupts the
  // wait refuses the output. nullptr and `error` set to one line when one is refused; then
  // no file was created or changed.
  static std::unique_ptr<OutputFiles> open(const std::vector<Named>& outputs,
                                           const std::vector<Named>& in_use, bool overwrite,
                                           std::string& error, const WaitNote& waiting = {});
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // The open file of the output named `name`, handed over once; nullptr when it was not
  // asked for.
  std::unique_ptr<OutputFile> take(std::string_view name);
  // The run was refused after the files were opened (a header that could not be written,
  // a terminal that could not be set up): removes the files this run created.
  void remove_created();

 private:
  struct Claimed {
    std::string name;
    std::string path;
    std::unique_ptr<OutputFile> file;
    bool created = false;  // by this run, so removed if it is refused
    dev_t device = 0;
    ino_t inode = 0;
  };
  OutputFiles() = default;

  std::vector<Claimed> claimed_;
};

}  // namespace kavra
