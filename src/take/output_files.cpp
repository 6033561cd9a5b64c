#include "take/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

namespace kavra {
namespace {

// The links followed to the end of a path that does not exist yet, as the system follows
// them when it resolves one.
constexpr int kMostLinks = 40;

// What a path names: the existing file's device and inode, or, for a file not there yet,
// the absolute path it would be created at, every link on the way resolved.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string created_at;

  bool operator==(const Identity&) const = default;
};

std::string where_it_would_be_created(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path where = fs::absolute(path, error);
  for (int links = 0; links < kMostLinks; ++links) {
    where = fs::weakly_canonical(where.parent_path(), error) / where.filename();
    if (!fs::is_symlink(fs::symlink_status(where, error))) break;
    const fs::path target = fs::read_symlink(where, error);
    if (error) break;
    where = target.is_absolute() ? target : where.parent_path() / target;
  }
  return where.lexically_normal().string();
}

Identity identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return {true, status.st_dev, status.st_ino, {}};
  return {false, 0, 0, where_it_would_be_created(path)};
}

// A file in use: by its descriptor, standard input for "-", else by its path; nothing when
// there is none (not asked for, or a descriptor that is closed).
std::optional<Identity> identity_in_use(const OutputFiles::Named& file) {
  const int fd = file.fd >= 0 ? file.fd : file.path == "-" ? STDIN_FILENO : -1;
  if (fd < 0) {
    if (file.path.empty()) return std::nullopt;
    return identity_of(file.path);
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return Identity{true, status.st_dev, status.st_ino, {}};
}

// What an output that must seek cannot be, by its kind or its open descriptor: "a pipe",
// "a socket", "a terminal", or "" when it can seek.
std::string cannot_seek(const struct stat& status, int fd = -1) {
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (fd < 0 || ::lseek(fd, 0, SEEK_CUR) >= 0) return "";
  return ::isatty(fd) != 0 ? "a terminal" : "a file that cannot seek";
}

std::string seek_line(const OutputFiles::Named& output, const std::string& kind) {
  return "cannot write " + output.path + ": " + output.name + " needs a file it can seek in, not " +
         kind;
}

// Opens the pipe at `path` for writing: at once when it has a reader, else after `waiting`
// is told, once one opens it. -1 with errno set when it cannot (EINTR: a signal came first).
int open_pipe(const OutputFiles::Named& output, const OutputFiles::WaitNote& waiting) {
  const int fd = ::open(output.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    // Written to as any file is: a slow reader holds the writer up, it does not fail it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  if (errno != ENXIO) return -1;
  if (waiting) waiting(output.name + " " + output.path + " waits for a reader (Ctrl+C ends it)");
  return ::open(output.path.c_str(), O_WRONLY | O_CLOEXEC);
}

std::string exists_line(const std::string& path) {
  return path + " exists (give --force to overwrite it)";
}

}  // namespace

std::unique_ptr<OutputFiles> OutputFiles::open(const std::vector<Named>& outputs,
                                               const std::vector<Named>& in_use, bool overwrite,
                                               std::string& error, const WaitNote& waiting) {
  // First every name is checked, before anything is made.
  std::vector<std::pair<const Named*, Identity>> checked;
  std::vector<std::pair<const Named*, Identity>> used;
  for (const Named& file : in_use) {
    if (const std::optional<Identity> identity = identity_in_use(file)) {
      used.emplace_back(&file, *identity);
    }
  }
  for (const Named& output : outputs) {
    if (output.path.empty()) continue;
    const Identity identity = identity_of(output.path);
    for (const auto& [file, file_identity] : used) {
      if (identity == file_identity) {
        error =
            output.name + " " + output.path + " is " + file->name + ": give it a file of its own";
        return nullptr;
      }
    }
    for (const auto& [earlier, earlier_identity] : checked) {
      if (identity == earlier_identity) {
        error = earlier->name + " " + earlier->path + " and " + output.name + " " + output.path +
                " are one file: give each a file of its own";
        return nullptr;
      }
    }
    struct stat status {};
    const bool exists = ::stat(output.path.c_str(), &status) == 0;
    if (!overwrite && exists && S_ISREG(status.st_mode)) {
      error = exists_line(output.path);
      return nullptr;
    }
    if (const std::string kind = output.seeks && exists ? cannot_seek(status) : ""; !kind.empty()) {
      error = seek_line(output, kind);
      return nullptr;
    }
    checked.emplace_back(&output, identity);
  }

  // Then each is opened: a new file created, an existing one opened as it is. A refusal
  // now (a missing folder, no permission) removes the files made before it.
  std::unique_ptr<OutputFiles> files(new OutputFiles());
  std::vector<bool> to_empty;
  for (const auto& [output, identity] : checked) {
    Claimed claimed{output->name, output->path, nullptr};
    int fd = -1;
    struct stat status {};
    if (::stat(output->path.c_str(), &status) == 0) {
      // A regular file is emptied once every file is open; a device or a pipe holds no
      // earlier take and is written to as it is.
      fd = S_ISFIFO(status.st_mode) ? open_pipe(*output, waiting)
                                    : ::open(output->path.c_str(), O_WRONLY | O_CLOEXEC);
      to_empty.push_back(S_ISREG(status.st_mode));
    } else {
      constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
      fd = ::open(output->path.c_str(), kCreate, 0666);
      if (fd < 0 && errno == EEXIST && overwrite) {
        // A link to a file not there yet: with --force, the file is made where it points.
        claimed.path = identity.created_at;
        fd = ::open(claimed.path.c_str(), kCreate, 0666);
      }
      claimed.created = fd >= 0;
      to_empty.push_back(false);
    }
    if (fd < 0) {
      error = errno == EEXIST && !overwrite ? exists_line(output->path)
                                            : cannot_write(output->path, errno);
      files->remove_created();
      return nullptr;
    }
    if (::fstat(fd, &status) == 0) {
      claimed.device = status.st_dev;
      claimed.inode = status.st_ino;
    }
    claimed.file = std::make_unique<OutputFile>(output->path, fd);
    files->claimed_.push_back(std::move(claimed));
    // A device tells whether it can seek only once open (a terminal cannot, /dev/null can).
    if (const std::string kind = cannot_seek(status, fd); output->seeks && !kind.empty()) {
      error = seek_line(*output, kind);
      files->remove_created();
      return nullptr;
    }
  }
  for (std::size_t i = 0; i < files->claimed_.size(); ++i) {
    OutputFile& file = *files->claimed_[i].file;
    if (to_empty[i] && !file.truncate()) {
      error = cannot_write(file.path(), errno);
      files->remove_created();
      return nullptr;
    }
  }
  return files;
}

OutputFiles::~OutputFiles() = default;

std::unique_ptr<OutputFile> OutputFiles::take(std::string_view name) {
  for (Claimed& claimed : claimed_) {
    if (claimed.name == name) return std::move(claimed.file);
  }
  return nullptr;
}

void OutputFiles::remove_created() {
  for (Claimed& claimed : claimed_) {
    claimed.file.reset();
    if (!claimed.created) continue;
    claimed.created = false;
    // Only the file this run made: not one put in its place since.
    struct stat status {};
    if (::stat(claimed.path.c_str(), &status) == 0 && status.st_dev == claimed.device &&
        status.st_ino == claimed.inode) {
      ::unlink(claimed.path.c_str());
    }
  }
}

}  // namespace kavra
