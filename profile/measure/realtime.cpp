// What the real-time part of the profile does the same on every platform.
#include "profile/measure/realtime.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "model/opaque_barrier.hpp"
#include "profile/measure/timer.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// No machine has more CPUs than this; a list beyond it is no CPU list.
constexpr unsigned MAX_LISTED_CPU = 1U << 16;

std::optional<unsigned> cpu_number(std::string_view text) {
  unsigned value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc{} || end != last || value > MAX_LISTED_CPU) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::vector<unsigned>> parse_cpu_list(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  std::vector<unsigned> cpus;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) {
      return std::nullopt;  // a trailing comma
    }
    const std::size_t dash = item.find('-');
    const std::optional<unsigned> first = cpu_number(item.substr(0, dash));
    const std::optional<unsigned> last =
        dash == std::string_view::npos ? first : cpu_number(item.substr(dash + 1));
    if (!first || !last || *last < *first) {
      return std::nullopt;
    }
    for (unsigned cpu = *first; cpu <= *last; ++cpu) {
      cpus.push_back(cpu);
    }
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

std::string cpu_list_text(const std::vector<unsigned>& cpus) {
  std::string text;
  for (const unsigned cpu : cpus) {
    text += text.empty() ? "" : ",";
    text += decimal(cpu);
  }
  return text.empty() ? "none" : text;
}

std::string cpu_ranges_text(const std::vector<unsigned>& cpus) {
  std::string text;
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t last = i;
    while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) {
      ++last;
    }
    text += text.empty() ? "" : ",";
    text += decimal(cpus[i]);
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on a sum
    // of a literal and a string here.
    if (last > i) {
      text += last == i + 1 ? ',' : '-';
      text += decimal(cpus[last]);
    }
    i = last + 1;
  }
  return text;
}

std::string cpus_in_words(const std::vector<unsigned>& cpus) {
  std::string text = cpus.size() == 1 ? "CPU " : "CPUs ";
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    text += i == 0 ? "" : i + 1 == cpus.size() ? " and " : ", ";
    text += decimal(cpus[i]);
  }
  return text;
}

RealtimeSetup realtime_setup(std::optional<unsigned> priority, bool memory_locked,
                             std::optional<unsigned> cpu_dma_latency_us, const std::vector<unsigned>& cpus) {
  RealtimeSetup setup;
  setup.priority = priority;
  setup.memory_locked = memory_locked;
  setup.cpu_dma_latency_us = cpu_dma_latency_us;
  setup.scheduling = scheduling_obtained();
  for (const unsigned cpu : cpus) {
    setup.cpus.push_back({cpu, cpu_notes(cpu)});
  }
  setup.throttling = realtime_throttling();
  setup.clock_resolution_ns = clock_resolution_ns();
  return setup;
}

namespace {

// Not inlined, so that its frame lies below the caller's; one byte of each
// page is written, and the barrier keeps the writes (without it a compiler
// may keep only the bytes written, side by side, and touch no page). The
// lowest address touched goes to `bottom`.
template <std::size_t BYTES>
[[gnu::noinline]] void touch_stack(std::uintptr_t& bottom) noexcept {
  // Left uninitialised on purpose: only one byte of each page is written.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init,hicpp-member-init)
  std::array<unsigned char, BYTES> room;
  for (std::size_t i = 0; i < room.size(); i += STACK_PAGE_BYTES) {
    room[i] = 0;
  }
  opaque_barrier(room);
  // An address, kept as a number: the frame ends with the call.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  bottom = reinterpret_cast<std::uintptr_t>(room.data());
}

}  // namespace

void prefault_main_stack() noexcept {
  std::uintptr_t bottom = 0;
  touch_stack<MAIN_STACK_BYTES>(bottom);
}

LockedRange lock_range(const void* address, std::size_t bytes) {
  LockedRange locked;
  if (bytes == 0) {
    return locked;
  }
  const std::uintptr_t page = page_bytes();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto first = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t start = first / page * page;
  const std::uintptr_t end = (first + bytes + page - 1) / page * page;
  locked.refusal = lock_pages(start, end - start);
  locked.locked_bytes = locked.refusal ? 0 : end - start;
  return locked;
}

LockedRange lock_stack_below(const void* top, std::size_t bytes) {
  std::uintptr_t bottom = 0;
  touch_stack<LOOP_STACK_BYTES>(bottom);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(top) + bytes;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
  return lock_range(reinterpret_cast<const void*>(bottom), end > bottom ? end - bottom : 0);
}

}  // namespace quendrix
