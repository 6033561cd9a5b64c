#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "take/output_file.h"

namespace kavra {

// The files one run writes (--record, --wav, --midi-file), claimed together before any is
// written, so that a run refused for one of them leaves none behind: no new file, and no
// file emptied for --force. Two outputs naming one file, or an output naming a file the
// run reads (the script), are refused even with --force. A file is the same file by its
// identity where it exists (so hard and symbolic links and "./x" for "x" count), and by
// the path it would be created at where it does not.
class OutputFiles {
 public:
  struct Named {
    std::string name;  // as the user knows it: "--wav", or "the script" for a file read
    std::string path;  // empty: not asked for; "-" among the files read: standard input
  };

  // Checks every output against the files read, the outputs before it, and the file
  // already there (kept unless `overwrite`); then opens them all, creating the new ones,
  // and only once all are open empties those overwritten. nullptr and `error` set to one
  // line when one is refused; then no file was created or changed.
  static std::unique_ptr<OutputFiles> open(const std::vector<Named>& outputs,
                                           const std::vector<Named>& reading, bool overwrite,
                                           std::string& error);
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
