#include "audio/sound_card.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "audio/latency_request.h"

namespace kavra {

namespace {

constexpr int kMostPlayOut_ms = 500;
constexpr int kPlayOutStep_ms = 5;
// How often a stream whose server tells nothing is looked at (SDL's drivers).
constexpr auto kWatchPeriod = std::chrono::milliseconds(50);
constexpr auto kSilentClockPeriod = std::chrono::milliseconds(5);
// A stream that has not called back for this long, or four of its buffers if longer, is
// not being pulled: the unheard clock runs meanwhile. Longer than a healthy stream's gaps.
constexpr auto kLongestPullGap = std::chrono::milliseconds(100);
constexpr int kServerLatencyTimeout_ms = 2000;
constexpr const char* kWentAway = "no sound: the sound card went away while playing";

// The driver SDL_AUDIODRIVER names when KAVRA answers to that name itself, else null.
const SoundDriver* own_driver_asked_for() {
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  if (asked == nullptr) return nullptr;
  const SoundDriver& driver = sound_driver(asked);
  return driver.opens == SoundDriver::Opens::kSdl ? nullptr : &driver;
}

std::chrono::steady_clock::duration longest_pull_gap(int buffer_frames) {
  const auto four_buffers = std::chrono::microseconds(std::int64_t{4} * buffer_frames * 1'000'000 /
                                                      Speaker::kSampleRate_hz);
  return std::max<std::chrono::steady_clock::duration>(kLongestPullGap, four_buffers);
}

}  // namespace

SoundCard::SoundCard(Speaker& speaker, const SoundCardSettings& settings, SampleSink* tap,
                     std::shared_ptr<JackConnection> jack)
    : jack_(std::move(jack)) {
  source_.speaker = &speaker;
  source_.tap = tap;
  source_.priority = RealtimePriority(settings.realtime);
  requested_frames_ = settings.buffer_frames;
  const LatencyRequests requests =
      request_server_latency(requested_frames_, Speaker::kSampleRate_hz);
  if (const SoundDriver* own = own_driver_asked_for()) {
    driver_ = own;
    driver_name_ = own->name;
    if (jack_ == nullptr) jack_ = std::make_shared<JackConnection>();
  } else {
    // The audio subsystem alone, so a window front-end's own use of SDL is not disturbed.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      facts_.mute_reason =
          std::string("no sound: SDL could not open the sound card (") + SDL_GetError() + ")";
      return;
    }
    sdl_audio_ = true;
    const char* name = SDL_GetCurrentAudioDriver();
    driver_name_ = name != nullptr ? name : "";
    driver_ = &sound_driver(driver_name_);
  }
  stream_ = open_stream(facts_.mute_reason);
  if (stream_ == nullptr) {
    driver_ = nullptr;
    if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
    return;
  }
  start_watching(requests);
}

std::unique_ptr<SoundStream> SoundCard::open_stream(std::string& why) {
  switch (driver_->opens) {
    case SoundDriver::Opens::kOwnJackClient:
      return open_jack_stream(source_, *jack_, why);
    case SoundDriver::Opens::kSdl:
      return open_sdl_stream(source_, requested_frames_, why);
  }
  return nullptr;
}

void SoundCard::start_watching(const LatencyRequests& requests) {
  facts_ = stream_->facts();
  for (const LatencyRequest& request : requests.to_set) {
    facts_.latency_requests_set.push_back(request.text());
  }
  for (const LatencyRequest& request : requests.users_own) {
    facts_.latency_requests_kept.push_back(request.text());
  }
  playing_ = true;
  pulled_at_ = std::chrono::steady_clock::now();
  pulled_frame_ = source_.speaker->frames_rendered();
  pulled_buffer_frames_ = facts_.buffer_frames;
  watcher_.start(mutex_, [this](std::unique_lock<std::mutex>& lock) { return watch(lock); });
}

SoundCard::~SoundCard() {
  watcher_.stop();
  stream_.reset();
  if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

DeviceWatcher::NextLook SoundCard::watch(std::unique_lock<std::mutex>& lock) {
  using Clock = std::chrono::steady_clock;
  if (stream_ != nullptr && stream_->lost()) {
    stream_.reset();
    playing_ = false;
    ++facts_.times_lost;
    facts_.mute_reason = kWentAway;
    facts_.latency.reset();
    reopen_.wait_from(Clock::now());
  }
  const auto now = Clock::now();
  const std::optional<Clock::time_point> last = source_.stall.last_callback();
  if (last && *last > pulled_at_) {
    pulled_at_ = *last;
    pulled_frame_ = source_.pulled_to.load(std::memory_order_relaxed);
    pulled_buffer_frames_ = facts_.buffer_frames;
    ever_pulled_ = true;
  }
  // The device keeps the clock while it pulls. Until the first stream's first callback
  // nothing has sounded yet, and the clock waits for it, so its first buffer starts it.
  const bool pulling =
      stream_ != nullptr &&
      (last ? now - *last < longest_pull_gap(pulled_buffer_frames_) : !ever_pulled_);
  if (!pulling) {
    // No device keeps the sample clock (gone, stalled, or opened again and not pulled
    // yet), so this thread does, on the real clock from where the last one left it: the
    // organ's notes start and end on time, unheard (a tap still gets them), MIDI and the
    // take hear of them, until a device pulls again and takes over from there.
    const double due_frames =
        std::chrono::duration<double>(now - pulled_at_).count() * Speaker::kSampleRate_hz -
        pulled_buffer_frames_;
    const std::uint64_t due = pulled_frame_ + static_cast<std::uint64_t>(std::max(0.0, due_frames));
    const std::uint64_t done = source_.speaker->frames_rendered();
    if (due > done) source_.fill_unheard(static_cast<std::size_t>(due - done));
    if (stream_ == nullptr && driver_->comes_back && reopen_.due(now)) {
      lock.unlock();
      open_again();
      lock.lock();
      reopen_.wait_from(Clock::now());
    }
  }
  // A server that tells of its going away is not looked at on a timer while it pulls
  // (JACK: a server that stops calling its clients tells them so).
  const int notice_fd = pulling ? stream_->change_notice_fd() : -1;
  if (notice_fd >= 0) return {notice_fd};
  return {-1, pulling ? kWatchPeriod : kSilentClockPeriod};
}

void SoundCard::open_again() {
  std::string why;
  // A driver whose server went away must connect afresh: SDL's drivers connect at init.
  if (driver_->opens == SoundDriver::Opens::kSdl && SDL_AudioInit(driver_name_.c_str()) != 0) {
    return;
  }
  std::unique_ptr<SoundStream> stream = open_stream(why);
  if (stream == nullptr) return;
  std::lock_guard lock(mutex_);
  const SoundFacts opened = stream->facts();
  facts_.device = opened.device;
  facts_.sample_rate_hz = opened.sample_rate_hz;
  facts_.buffer_frames = opened.buffer_frames;
  facts_.requested_frames = opened.requested_frames;
  facts_.mute_reason.clear();
  ++facts_.times_back;
  stream_ = std::move(stream);
  playing_ = true;
}

bool SoundCard::playing() const {
  return playing_;
}

std::string SoundCard::mute_reason() const {
  std::lock_guard lock(mutex_);
  return facts_.mute_reason;
}

int SoundCard::buffer_frames() const {
  std::lock_guard lock(mutex_);
  return stream_ != nullptr ? facts_.buffer_frames : 0;
}

SoundFacts SoundCard::facts() const {
  std::lock_guard lock(mutex_);
  SoundFacts facts = facts_;
  facts.late_callbacks = source_.late.count();
  return facts;
}

SoundFacts SoundCard::facts_with_server_latency() const {
  SoundFacts facts = this->facts();
  if (driver_ == nullptr) return facts;
  switch (driver_->latency) {
    case SoundDriver::Latency::kNotReported:
      break;
    case SoundDriver::Latency::kFromStream: {
      std::lock_guard lock(mutex_);
      if (stream_ != nullptr) facts.latency = stream_->facts().latency;
      break;
    }
    case SoundDriver::Latency::kAskServer:
      if (playing()) facts.latency = driver_->ask_server(getpid(), kServerLatencyTimeout_ms);
      break;
  }
  return facts;
}

void SoundCard::play_out() const {
  if (!playing()) return;
  const Speaker& speaker = *source_.speaker;
  const std::uint64_t until =
      speaker.frames_rendered() + 2 * static_cast<std::uint64_t>(buffer_frames());
  for (int waited_ms = 0; waited_ms < kMostPlayOut_ms && speaker.frames_rendered() < until;
       waited_ms += kPlayOutStep_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayOutStep_ms));
  }
}

}  // namespace kavra
