// The strict sink of standard output.
#include "profile/cli/strict_sink.hpp"

#include <cstddef>

namespace quendrix {
namespace {

WriteResult write_strictly(void* context, const char* data, std::size_t size) {
  const OutputSink& inner = *static_cast<const OutputSink*>(context);
  WriteResult result = inner.write(inner.context, data, size);
  // Only the status is rewritten; whatever else the inner sink put in the result reaches the
  // caller as it was.
  if (result.status == WriteStatus::missing) {
    result.status = WriteStatus::failed;
  }
  return result;
}

}  // namespace

// `inner` travels as the bare context pointer, which write_strictly casts back.
OutputSink strict_output_sink(OutputSink& inner) noexcept { return {write_strictly, &inner}; }

}  // namespace quendrix
