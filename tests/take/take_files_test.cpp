// The pieces a take is written with: the ring from the sound card's thread, the script
// of a recorded take, the MIDI file as it grows, and a WAV file past 4 GiB.

#include "take/take_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/scan_codes.h"
#include "support/take_file_readers.h"
#include "take/midi_file.h"
#include "take/output_files.h"
#include "take/spsc_ring.h"
#include "take/take_recorder.h"
#include "take/wav_file.h"

namespace kavra {
namespace {

class TakeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "kavra_take_parts_XXXXXX";
    ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }
  static void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string folder_;
};

// `path` opened as a run's one output, or nullptr.
std::unique_ptr<OutputFile> output_at(const std::string& path) {
  std::string error;
  const std::unique_ptr<OutputFiles> files = OutputFiles::open({{"--out", path}}, {}, false, error);
  EXPECT_NE(files, nullptr) << error;
  return files != nullptr ? files->take("--out") : nullptr;
}

TEST(SpscRing, CarriesEveryItemInOrderAcrossThreadsAndRefusesWhatDoesNotFit) {
  SpscRing<std::int16_t> ring(1000);
  std::vector<std::int16_t> full(1500, 7);
  // push stores what fits and returns that count: 1000 of 1500 here. The other 500 are dropped,
  // not queued, which is why the second pop below gets 0.
  EXPECT_EQ(ring.push(full.data(), full.size()), 1000u) << "only the capacity fits";
  std::vector<std::int16_t> out(2000);
  EXPECT_EQ(ring.pop(out.data(), out.size()), 1000u);
  EXPECT_EQ(ring.pop(out.data(), out.size()), 0u);

  // A producer in pieces of odd sizes, so both ends wrap around many times.
  constexpr int kItems = 1'000'000;
  // From here on only this thread pushes and only the main thread pops, as a ring with a single
  // producer and a single consumer requires.
  std::thread producer([&ring] {
    std::vector<std::int16_t> piece;
    int next = 0;
    while (next < kItems) {
      piece.clear();
      // The second condition cuts the last piece short: 27027 pieces of 37 make 999,999 items, so
      // the final piece holds just one.
      for (int i = 0; i < 37 && next + i < kItems; ++i)
        piece.push_back(static_cast<std::int16_t>(next + i));
      // push may take only part of a piece while the ring is nearly full, so the loop resumes at
      // the first item not yet taken.
      std::size_t sent = 0;
      while (sent < piece.size()) sent += ring.push(piece.data() + sent, piece.size() - sent);
      next += static_cast<int>(piece.size());
    }
  });
  int expected = 0;
  bool in_order = true;
  // The loop counts items received, even after a mismatch, so the ring is always drained and the
  // producer can finish and be joined.
  while (expected < kItems) {
    const std::size_t got = ring.pop(out.data(), 53);
    for (std::size_t i = 0; i < got; ++i) {
      // Both sides are cut to 16 bits in the same way, so item 40000 travels as -25536 and still
      // compares equal. A single flag avoids a million separate expectations.
      in_order = in_order && out[i] == static_cast<std::int16_t>(expected);
      ++expected;
    }
  }
  producer.join();
  EXPECT_TRUE(in_order);
}

MachineInputEvent key(MachineInputEvent::Kind kind, std::uint8_t make_code, double at_s) {
  MachineInputEvent event;
  event.kind = kind;
  event.make_code = make_code;
  event.at_s = at_s;
  return event;
}

MachineInputEvent mouse(int x_units, int y_units, double at_s) {
  MachineInputEvent event;
  event.kind = MachineInputEvent::Kind::kMouseMove;
  event.x_units = x_units;
  event.y_units = y_units;
  event.at_s = at_s;
  return event;
}

MachineInputEvent button(MouseDriver::Button which, bool down, double at_s) {
  MachineInputEvent event;
  event.kind = MachineInputEvent::Kind::kMouseButton;
  event.button = which;
  event.down = down;
  event.at_s = at_s;
  return event;
}

TEST_F(TakeFolder, ARecordedTakeIsAScriptOfTheInputAtItsTimes) {
  using Kind = MachineInputEvent::Kind;
  std::string error;
  auto recorder = TakeRecorder::create(output_at(file("take.kvs")),
                                       {12 * 3600 + 34 * 60 + 56.0078125, false}, error);
  ASSERT_NE(recorder, nullptr) << error;
  const std::string opening = testing::read_binary_file(file("take.kvs"));
  EXPECT_NE(opening.find("\nclock 12:34:56.007813\nautorepeat off\n"), std::string::npos)
      << "written before any input: " << opening;

  // Each input as its wait applied it and returned at once.
  auto took = [&](const MachineInputEvent& input) {
    recorder->input_applied(input);
    recorder->time_passed(input.at_s);
  };
  took(key(Kind::kPress, scan::kZ, 0.5000004));
  took(key(Kind::kRepeat, scan::kZ, 1.25));
  // Two keys handed over within the same microsecond are kept a microsecond apart.
  took(key(Kind::kRelease, scan::kZ, 1.5));
  took(key(Kind::kPress, scan::kF1 + 2, 1.5000002));
  // A pointer move within the cell already written writes nothing.
  took(mouse(75 * 8 + 3, 12 * 8, 2.0));
  took(mouse(75 * 8 + 7, 12 * 8 + 7, 2.1));
  took(button(MouseDriver::Button::kLeft, true, 2.1));
  took(button(MouseDriver::Button::kRight, false, 2.2));
  EXPECT_EQ(recorder->finish(3.0), "");

  const std::string take = testing::read_binary_file(file("take.kvs"));
  const std::string body = take.substr(take.find("autorepeat off\n") + 15);
  EXPECT_EQ(body,
            "wait 0.500000\npress z\n"
            "wait 0.750000\nrepeat z\n"
            "wait 0.250000\nrelease z\n"
            "wait 0.000001\npress f3\n"
            "wait 0.499999\nmouse 13 76\n"
            "wait 0.100000\ndown\n"
            "wait 0.100000\nrup\n"
            "wait 0.900000\n");
}

// An input is written when the wait that applied it returned, the time the program took it.
// While a key or button is held the time passing is written too, at once after an input and
// then at most every tenth of a second, so a take cut short still holds each press; the
// waits add up to the same times, so a whole take replays as before.
TEST_F(TakeFolder, ATakeWritesInputWhenTakenAndTheTimeAKeyIsHeld) {
  using Kind = MachineInputEvent::Kind;
  std::string error;
  auto recorder = TakeRecorder::create(output_at(file("take.kvs")), {0, false}, error);
  ASSERT_NE(recorder, nullptr) << error;
  recorder->time_passed(0.3);  // nothing held: nothing written
  recorder->input_applied(key(Kind::kPress, scan::kZ, 0.5));
  recorder->time_passed(0.5002);  // the wait applied it at 0.5 and returned at 0.5002
  recorder->time_passed(0.5003);
  recorder->time_passed(0.55);
  recorder->time_passed(0.6004);
  recorder->input_applied(key(Kind::kRelease, scan::kZ, 0.7));
  recorder->time_passed(0.7);
  recorder->time_passed(1.5);
  recorder->input_applied(button(MouseDriver::Button::kLeft, true, 1.6));
  recorder->time_passed(1.6);
  recorder->time_passed(1.65);
  recorder->input_applied(button(MouseDriver::Button::kLeft, false, 1.7));
  recorder->time_passed(1.7);
  // A wait that ended play after applying input: written at the time it was applied.
  recorder->input_applied(key(Kind::kPress, scan::kZ, 1.8));
  EXPECT_EQ(recorder->finish(2.0), "");

  const std::string take = testing::read_binary_file(file("take.kvs"));
  const std::string body = take.substr(take.find("autorepeat off\n") + 15);
  EXPECT_EQ(body,
            "wait 0.500200\npress z\n"
            "wait 0.000100\n"
            "wait 0.100100\n"
            "wait 0.099600\nrelease z\n"
            "wait 0.900000\ndown\n"
            "wait 0.050000\n"
            "wait 0.050000\nup\n"
            "wait 0.100000\npress z\n"
            "wait 0.300000\n");
}

TEST_F(TakeFolder, TheMidiFileIsWholeAfterEveryFlushAndTakesLongPauses) {
  std::string error;
  auto midi = MidiFile::create(output_at(file("take.mid")), error);
  ASSERT_NE(midi, nullptr) << error;
  EXPECT_EQ(testing::read_midi_file(file("take.mid")).error, "") << "an empty take is a valid file";
  // Pauses whose delta times need one, two, three and four bytes, and one longer than a
  // delta time can be (about 78 hours).
  const double starts_s[] = {0.05, 10.0, 2000.0, 200000.0, 600000.0};
  for (const double start_s : starts_s) {
    midi->note_on(start_s, 60);
    midi->note_off(start_s + 0.5, 60);
    ASSERT_TRUE(midi->flush());
    const testing::MidiContents read = testing::read_midi_file(file("take.mid"));
    ASSERT_EQ(read.error, "") << "after the note at " << start_s << " s";
  }
  const testing::MidiContents read = testing::read_midi_file(file("take.mid"));
  ASSERT_EQ(read.notes.size(), 2 * std::size(starts_s));
  for (std::size_t i = 0; i < std::size(starts_s); ++i) {
    EXPECT_NEAR(read.seconds(read.notes[2 * i].tick), starts_s[i], 0.00053);
    EXPECT_NEAR(read.seconds(read.notes[2 * i + 1].tick), starts_s[i] + 0.5, 0.00053);
  }
}

// Live, the take's clock is the host's, and the sound card's (or the unheard clock's)
// samples arrive a block at a time from a thread of their own. The speaker's clock starts a
// quarter second into the take here and later stands still for a second, as a stopped
// process or a stalled device leaves it: the WAV file holds silence for both, so its note
// sits where the MIDI file has it and it lasts as long as the take, while the ordinary
// lateness of a device's blocks adds nothing.
TEST_F(TakeFolder, TheWavFileKeepsTheTakesClockWhenTheSoundStartsLateOrStandsStill) {
  constexpr int kRate = 48000;
  constexpr std::size_t kBlock = 480;  // 10 ms
  double host_s = 0;
  std::string error;
  auto take = TakeFiles::create(
      output_at(file("take.wav")), output_at(file("take.mid")),
      [&host_s](std::uint64_t) { return host_s; }, TakeFiles::Writer::kInBackground, error);
  ASSERT_NE(take, nullptr) << error;

  const std::vector<std::int16_t> quiet(kBlock, 0);
  const std::vector<std::int16_t> loud(kBlock, 1000);
  std::uint64_t frame = 0;
  // One block rendered as it falls due at `end_s` on the host's clock.
  auto block = [&](double end_s, const std::vector<std::int16_t>& samples) {
    host_s = end_s;
    take->take_samples(samples.data(), samples.size());
    frame += samples.size();
  };
  block(0.26, quiet);  // the clock's first block: 0.25 to 0.26 s
  block(0.27, quiet);
  // A note from 0.27 s, its change told as its block renders.
  host_s = 0.28;
  take->speaker_changed(frame, 2711);
  block(0.28, loud);
  block(0.29, loud);
  host_s = 0.30;
  take->speaker_changed(frame, std::nullopt);
  // The clock stands still from 0.29 s to 1.29 s; then blocks come up to 4 ms late, and
  // then from a device whose clock runs 1 % slow.
  for (int i = 0; i < 50; ++i) block(1.30 + 0.01 * i + (i % 3 == 0 ? 0.004 : 0.0), quiet);
  for (int i = 0; i < 100; ++i) block(1.80 + 0.0101 * i, quiet);
  // The device stalls for half a second, and a clock without a card runs the speaker for
  // that time at once, in pieces (as a watcher does until a stream pulls again): those
  // samples are the stall's, no silence is added for it.
  host_s = 2.81 + 0.5;
  take->unheard_samples_follow(24000);
  for (int i = 0; i < 50; ++i) block(host_s, std::vector<std::int16_t>(480, 0));
  ASSERT_EQ(take->finish(3.31), std::vector<std::string>{});

  const testing::WavContents wav = testing::read_wav(file("take.wav"));
  ASSERT_EQ(wav.error, "");
  const auto first_loud = std::find(wav.samples.begin(), wav.samples.end(), 1000);
  ASSERT_NE(first_loud, wav.samples.end());
  const double onset_s = static_cast<double>(first_loud - wav.samples.begin()) / kRate;
  EXPECT_NEAR(onset_s, 0.27, 0.0001) << "the note where the take's clock had it";
  const testing::MidiContents midi = testing::read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), 2u);
  EXPECT_NEAR(midi.seconds(midi.notes[0].tick), onset_s, 0.011) << "within the block it began in";
  // The block that ends the standstill comes 4 ms late, which cannot be told from more
  // standstill; the late blocks and the slow clock add nothing.
  EXPECT_EQ(wav.samples.size(), 12000 + 4 * kBlock + 48192 + 150 * kBlock + 24000)
      << "the take's time before the sound and the second it stood still are silence, once";
}

TEST_F(TakeFolder, ASmallWavIsPlainPcmWithRoomKeptAndItsSizesRightAfterEveryWrite) {
  std::string error;
  auto wav = WavFile::create(output_at(file("take.wav")), error);
  ASSERT_NE(wav, nullptr) << error;
  // The header byte for byte: RIFF, a JUNK chunk keeping 28 bytes for RF64's lengths, a
  // plain PCM "fmt " (format 1, not the extensible one), 48000 Hz mono 16-bit, "data".
  const auto header_for = [](std::uint32_t data_bytes) {
    std::string bytes = "RIFF" + std::string(4, '\0') + "WAVEJUNK" + std::string("\x1c\0\0\0", 4) +
                        std::string(28, '\0') + "fmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                        std::string("\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 12) + "data" +
                        std::string(4, '\0');
    const std::uint32_t riff_bytes = 72 + data_bytes;
    for (std::size_t i = 0; i < 4; ++i) {
      bytes[4 + i] = static_cast<char>(riff_bytes >> (8 * i));
      bytes[76 + i] = static_cast<char>(data_bytes >> (8 * i));
    }
    return bytes;
  };
  const auto file_bytes = [this] {
    std::ifstream in(file("take.wav"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(file_bytes(), header_for(0)) << "an empty take";
  const std::vector<std::int16_t> first = {1, -2, 0x1234};
  const std::vector<std::int16_t> second = {-32768, 32767};
  ASSERT_TRUE(wav->write(first.data(), first.size()));
  EXPECT_EQ(file_bytes(), header_for(6) + std::string("\x01\0\xfe\xff\x34\x12", 6));
  ASSERT_TRUE(wav->write(second.data(), second.size()));
  wav.reset();
  EXPECT_EQ(file_bytes(), header_for(10) + std::string("\x01\0\xfe\xff\x34\x12\0\x80\xff\x7f", 10));
}

// What a folder holds: each name with its file's bytes, or "-> TARGET" for a link.
std::map<std::string, std::string> contents_of(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    contents[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry).string()
                     : entry.is_regular_file() ? testing::read_binary_file(entry.path().string())
                                               : "(folder)";
  }
  return contents;
}

TEST_F(TakeFolder, OutputsNamingOneFileOrTheScriptAreRefusedAndARefusalLeavesTheFolderAsItWas) {
  write_file(file("old.kvs"), "an earlier take\n");
  write_file(file("take.kvs"), "press z\n");
  ASSERT_EQ(::link(file("old.kvs").c_str(), file("hard.kvs").c_str()), 0);
  ASSERT_EQ(::symlink("new.wav", file("link.wav").c_str()), 0);  // to a file not there yet
  ASSERT_EQ(::symlink(".", file("here").c_str()), 0);
  const auto before = contents_of(folder_);
  const std::string script = file("take.kvs");
  struct Case {
    std::vector<OutputFiles::Named> outputs;
    bool overwrite;
    std::string says;
  };
  const Case cases[] = {
      {{{"--wav", file("same")}, {"--midi-file", file("same")}},
       false,
       "--wav " + file("same") + " and --midi-file " + file("same") +
           " are one file: give each a file of its own"},
      {{{"--wav", file("x")}, {"--midi-file", folder_ + "/./x"}}, false, "are one file"},
      {{{"--wav", file("x")}, {"--midi-file", file("here/x")}}, false, "are one file"},
      {{{"--record", file("new.wav")}, {"--wav", file("link.wav")}}, false, "are one file"},
      {{{"--record", file("old.kvs")}, {"--wav", file("hard.kvs")}}, true, "are one file"},
      {{{"--wav", script}},
       true,
       "--wav " + script + " is the script being read: give it a file of its own"},
      {{{"--wav", file("here/take.kvs")}}, true, "is the script being read"},
      {{{"--record", file("new.kvs")}, {"--wav", file("old.kvs")}},
       false,
       file("old.kvs") + " exists (give --force to overwrite it)"},
      {{{"--record", file("new.kvs")}, {"--wav", file("no/such/x.wav")}},
       false,
       "cannot write " + file("no/such/x.wav") + ": No such file or directory"},
      // Nothing is emptied for --force until every file is open.
      {{{"--record", file("old.kvs")}, {"--wav", file("no/such/x.wav")}},
       true,
       "cannot write " + file("no/such/x.wav") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(OutputFiles::open(c.outputs, {{"the script being read", script}}, c.overwrite, error),
              nullptr)
        << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.says << "\ngave: " << error;
    EXPECT_EQ(contents_of(folder_), before) << c.says;
  }

  // Accepted: the file overwritten is emptied, the new one made; when the run is refused
  // after all, the new one goes and the emptied one stays.
  std::string error;
  auto files = OutputFiles::open({{"--record", file("old.kvs")}, {"--wav", file("new.wav")}},
                                 {{"the script being read", script}}, true, error);
  ASSERT_NE(files, nullptr) << error;
  EXPECT_EQ(testing::read_binary_file(file("old.kvs")), "");
  EXPECT_TRUE(std::filesystem::exists(file("new.wav")));
  files->remove_created();
  EXPECT_FALSE(std::filesystem::exists(file("new.wav")));
  EXPECT_TRUE(std::filesystem::exists(file("old.kvs")));

  // A link to a file not there yet is an existing name, overwritten only with --force: then
  // the file is made where the link points, and removed from there.
  EXPECT_EQ(OutputFiles::open({{"--wav", file("link.wav")}}, {}, false, error), nullptr);
  EXPECT_EQ(error, file("link.wav") + " exists (give --force to overwrite it)");
  files = OutputFiles::open({{"--wav", file("link.wav")}}, {}, true, error);
  ASSERT_NE(files, nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(file("new.wav")));
  files->remove_created();
  EXPECT_FALSE(std::filesystem::exists(file("new.wav")));
  EXPECT_TRUE(std::filesystem::is_symlink(file("link.wav")));
}

// The header of the WAV file open for reading on `fd`, as a reader finds it.
testing::WavLayout wav_header_of(int fd) {
  std::string head(4096, '\0');
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  struct stat status {};
  ::fstat(fd, &status);
  return testing::parse_wav_header(head, static_cast<std::uint64_t>(status.st_size));
}

TEST(WavFile, PastFourGibibytesItTurnsRf64WithEveryLengthRightAtEveryMoment) {
  // Over 4 GiB are written: on a RAM disk, where that takes a second or two.
  constexpr std::uintmax_t kRoomNeeded_bytes = std::uintmax_t{5} << 30;
  struct statfs disk {};
  if (::statfs("/dev/shm", &disk) != 0 || disk.f_type != TMPFS_MAGIC ||
      std::filesystem::space("/dev/shm").available < kRoomNeeded_bytes) {
    GTEST_SKIP() << "needs 5 GiB free on the RAM disk /dev/shm";
  }
  std::string folder = "/dev/shm/kavra_rf64_XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/long.wav";
  std::string error;
  std::unique_ptr<OutputFile> output = output_at(path);
  // The file is read through a descriptor of its own, and its name removed at once, so
  // its memory is freed however the test ends, even killed.
  struct Reader {
    int fd;
    ~Reader() {
      if (fd >= 0) ::close(fd);
    }
  } const reader{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  std::filesystem::remove_all(folder);
  ASSERT_GE(reader.fd, 0);
  std::unique_ptr<WavFile> wav = WavFile::create(std::move(output), error);
  ASSERT_NE(wav, nullptr) << error;
  const std::vector<std::int16_t> block(std::size_t{1} << 20, 0);
  // 4 GiB less 2 MiB of sound: still a plain WAV file, its sizes exact.
  constexpr std::uint64_t kBelow = (std::uint64_t{1} << 31) - (std::uint64_t{1} << 20);
  for (std::uint64_t written = 0; written < kBelow; written += block.size()) {
    ASSERT_TRUE(wav->write(block.data(), block.size())) << wav->error();
  }
  testing::WavLayout header = wav_header_of(reader.fd);
  ASSERT_EQ(header.error, "");
  EXPECT_FALSE(header.rf64);
  EXPECT_EQ(header.data_bytes, 2 * kBelow);

  // Past 4 GiB, the last second a rising ramp: RF64, right while the take goes on, so
  // right too for a take cut short by a crash, and after it is closed.
  ASSERT_TRUE(wav->write(block.data(), block.size())) << wav->error();
  std::vector<std::int16_t> ramp(48000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i - 24000);
  ASSERT_TRUE(wav->write(ramp.data(), ramp.size())) << wav->error();
  const std::uint64_t total = kBelow + block.size() + ramp.size();
  ASSERT_GT(2 * total, std::uint64_t{0xFFFFFFFF});
  for (const bool closed : {false, true}) {
    if (closed) wav.reset();
    header = wav_header_of(reader.fd);
    ASSERT_EQ(header.error, "") << (closed ? "closed" : "open");
    EXPECT_TRUE(header.rf64) << (closed ? "closed" : "open");
    EXPECT_EQ(header.data_bytes, 2 * total) << (closed ? "closed" : "open");
  }
  // The ramp is where the header says the last second is.
  std::vector<std::int16_t> tail(ramp.size());
  EXPECT_EQ(::pread(reader.fd, tail.data(), 2 * tail.size(),
                    static_cast<off_t>(header.data_offset + 2 * (total - ramp.size()))),
            static_cast<ssize_t>(2 * tail.size()));
  EXPECT_EQ(tail, ramp);
}

}  // namespace
}  // namespace kavra
