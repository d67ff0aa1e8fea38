// The kernel's trace at a break on Windows: there is no tracefs to mark.
#include "profile/measure/trace_marker.hpp"

namespace quendrix {

TraceMarker::TraceMarker(const std::string& /*root*/)
    : note_("not marked: Windows has no kernel trace for the program to mark (tracefs is Linux's)") {}

TraceMarker::~TraceMarker() = default;

void TraceMarker::mark_and_stop(std::string_view /*text*/) {}

}  // namespace quendrix
