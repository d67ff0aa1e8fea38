// RunFailure's text.
#include "report/run_failure.hpp"

#include <algorithm>
#include <cstring>

namespace quendrix {

RunFailure::RunFailure(std::initializer_list<std::string_view> parts) noexcept {
  for (const std::string_view part : parts) {
    // Text beyond CAPACITY is cut; once it is full, further parts add nothing.
    const std::size_t taken = std::min(part.size(), CAPACITY - size_);
    std::memcpy(text_.data() + size_, part.data(), taken);
    size_ += taken;
  }
  // size_ can equal CAPACITY here, so text_ needs one element more.
  text_[size_] = '\0';
}

}  // namespace quendrix
