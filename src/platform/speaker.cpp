#include "platform/speaker.h"

#include <algorithm>
#include <array>

#include "platform/band_limited_step.h"
#include "platform/square_voice.h"

namespace kavra {

namespace {

// Time is counted in units of 1 / (48000 * 1193180) s, so that both a sample period and a
// timer period are whole numbers of units and entries end on exact sample counts.
constexpr std::int64_t kUnitsPerFrame = kTimerHz;
constexpr std::int64_t kUnitsPerTimerPeriod = kSampleRate_hz;
constexpr std::int64_t kUnitsPerCount = kUnitsPerTimerPeriod * Speaker::kTimerPeriodsPerCount;

// Frames rendered under one hold of the lock, so the program thread never waits long.
constexpr std::size_t kFramesPerLock = 256;

struct SpeakerEvent {
  std::uint64_t frame = 0;
  std::optional<std::uint16_t> divisor;
};

// Events gathered under the lock and told to the listener after it.
constexpr std::size_t kEventBatch = 8;
// Events one settling of the speaker may add: a stop's silence and the next tone.
constexpr std::size_t kEventsPerSettle = 2;

}  // namespace

struct Speaker::State {
  BandLimitedStep steps;
  SquareVoice voice{steps};

  std::array<Entry, kQueueCapacity> queue{};
  std::size_t queue_head = 0;
  std::size_t queue_size = 0;
  std::size_t tones_queued = 0;

  bool has_current = false;  // an entry (tone or rest) is sounding
  Entry current{};
  std::int64_t units_left = 0;  // time to the end of the current entry from `frame`

  std::uint64_t frame = 0;  // the next frame to be produced
  bool stop_requested = false;
  std::optional<std::uint16_t> heard;  // the speaker as last told to the listener

  SpeakerListener* listener = nullptr;
  std::array<SpeakerEvent, kEventBatch> events{};
  std::size_t event_count = 0;

  Entry pop() {
    const Entry entry = queue[queue_head];
    queue_head = (queue_head + 1) % kQueueCapacity;
    --queue_size;
    if (entry.tone) --tones_queued;
    return entry;
  }

  // Makes the next queued entry current, carrying the part of a frame by which the last
  // one overran so successive entries keep exact time. Entries of no length are skipped.
  void next_entry() {
    while (queue_size > 0) {
      current = pop();
      units_left += std::int64_t{current.counts} * kUnitsPerCount;
      if (units_left > 0) return;
    }
    has_current = false;
    units_left = 0;
  }

  bool enqueue(const Entry& entry) {
    if (queue_size == kQueueCapacity) return false;
    queue[(queue_head + queue_size) % kQueueCapacity] = entry;
    ++queue_size;
    if (entry.tone) ++tones_queued;
    // With nothing sounding the entry starts at once, at the next frame to be produced.
    if (!has_current) {
      has_current = true;
      units_left = 0;
      next_entry();
    }
    return true;
  }

  void stop() {
    queue_head = 0;
    queue_size = 0;
    tones_queued = 0;
    has_current = false;
    units_left = 0;
    stop_requested = true;
  }

  std::optional<std::uint16_t> wanted() const {
    if (has_current && current.tone) return current.divisor;
    return std::nullopt;
  }

  std::optional<std::uint64_t> frames_to_next_change() const {
    if ((stop_requested && heard) || wanted() != heard) return 0;
    if (!has_current) return std::nullopt;
    return frames_to_entry_end();
  }

  void add_event(std::optional<std::uint16_t> divisor) {
    events[event_count++] = SpeakerEvent{frame, divisor};
    heard = divisor;
  }

  // Brings the voice and the listener in line with the current entry at `frame`.
  void settle() {
    if (stop_requested) {
      stop_requested = false;
      if (heard) add_event(std::nullopt);
    }
    const std::optional<std::uint16_t> tone = wanted();
    if (tone != heard) add_event(tone);
    if (tone) {
      // A divisor of 0 programs the timer's full count of 65536.
      voice.sound(*tone == 0 ? 65536u : *tone);
    } else {
      voice.release();
    }
  }

  std::size_t frames_to_entry_end() const {
    return static_cast<std::size_t>((units_left + kUnitsPerFrame - 1) / kUnitsPerFrame);
  }

  // Runs the clock for up to `frames` periods; returns how many it ran. It stops early
  // only when the event batch needs telling first.
  std::size_t run(std::int16_t* out, std::size_t frames) {
    settle();
    std::size_t done = 0;
    while (done < frames && event_count + kEventsPerSettle <= kEventBatch) {
      std::size_t span = frames - done;
      if (has_current) span = std::min(span, frames_to_entry_end());
      if (out != nullptr) {
        voice.render(out + done, span);
      } else {
        voice.skip(span);
      }
      frame += span;
      done += span;
      if (has_current) {
        units_left -= static_cast<std::int64_t>(span) * kUnitsPerFrame;
        if (units_left <= 0) {
          next_entry();
          settle();
        }
      }
    }
    return done;
  }
};

Speaker::Speaker() : state_(new State) {}

Speaker::~Speaker() {
  delete state_;
}

void Speaker::set_clock(SampleClock* clock) {
  std::lock_guard lock(clock_mutex_);
  clock_ = clock;
}

void Speaker::catch_up_clock() const {
  std::lock_guard lock(clock_mutex_);
  if (clock_ != nullptr) clock_->catch_up();
}

void Speaker::tell_clock_of_change() const {
  std::lock_guard lock(clock_mutex_);
  if (clock_ != nullptr) clock_->queue_changed();
}

bool Speaker::try_enqueue(const Entry& entry) {
  catch_up_clock();
  {
    std::lock_guard lock(mutex_);
    if (!state_->enqueue(entry)) return false;
  }
  tell_clock_of_change();
  return true;
}

void Speaker::stop() {
  catch_up_clock();
  {
    std::lock_guard lock(mutex_);
    state_->stop();
  }
  tell_clock_of_change();
}

std::size_t Speaker::tones_waiting() const {
  catch_up_clock();
  std::lock_guard lock(mutex_);
  return state_->tones_queued;
}

std::uint32_t Speaker::counts_remaining() const {
  catch_up_clock();
  std::lock_guard lock(mutex_);
  const State& s = *state_;
  if (!s.has_current) return 0;
  return static_cast<std::uint32_t>((s.units_left + kUnitsPerCount - 1) / kUnitsPerCount);
}

std::size_t Speaker::entries_held() const {
  catch_up_clock();
  std::lock_guard lock(mutex_);
  return state_->queue_size + (state_->has_current ? 1 : 0);
}

std::optional<std::uint64_t> Speaker::frames_to_next_change() const {
  std::lock_guard lock(mutex_);
  return state_->frames_to_next_change();
}

void Speaker::render(std::int16_t* out, std::size_t frames) {
  run_clock(out, frames);
}

void Speaker::advance(std::size_t frames) {
  run_clock(nullptr, frames);
}

std::uint64_t Speaker::frames_rendered() const {
  std::lock_guard lock(mutex_);
  return state_->frame;
}

void Speaker::set_listener(SpeakerListener* listener) {
  std::lock_guard lock(mutex_);
  state_->listener = listener;
}

void Speaker::run_clock(std::int16_t* out, std::size_t frames) {
  std::size_t done = 0;
  do {
    std::array<SpeakerEvent, kEventBatch> events;
    std::size_t event_count = 0;
    SpeakerListener* listener = nullptr;
    {
      std::lock_guard lock(mutex_);
      State& s = *state_;
      std::size_t limit = frames - done;
      if (out != nullptr) limit = std::min(limit, kFramesPerLock);
      done += s.run(out == nullptr ? nullptr : out + done, limit);
      events = s.events;
      event_count = s.event_count;
      s.event_count = 0;
      listener = s.listener;
    }
    if (listener != nullptr) {
      for (std::size_t i = 0; i < event_count; ++i) {
        listener->speaker_changed(events[i].frame, events[i].divisor);
      }
    }
  } while (done < frames);
}

}  // namespace kavra
