// The identities of results (result_identity.hpp).
#include "profile/compare/result_identity.hpp"

#include <bit>
#include <cstdint>

#include "profile/text/number_text.hpp"

namespace quendrix {

std::string content_identity(const ResultFile& file) {
  std::string identity = file.provenance.start_time_utc + '\n' + file.provenance.host + '\n';
  // The means set the count and the checksums are read at the same index, so there must be at
  // least as many checksums as means.
  for (std::size_t i = 0; i < file.run_means_ns.size(); ++i) {
    // Whole bits rather than rounded text: means that differ only in the last place stay distinct.
    identity += decimal(std::bit_cast<std::uint64_t>(file.run_means_ns[i])) + ' ' +
                decimal(std::bit_cast<std::uint64_t>(file.run_checksums[i])) + '\n';
  }
  return identity;
}

std::string content_identity(const RoundsRecord& record) {
  std::string identity = record.machine.start_time_utc + '\n' + record.machine.host + '\n';
  for (const RoundRecord& round : record.result.rounds) {
    for (const RunRecord& run : round.runs) {
      // The separators keep numbers apart: without the space, program 1 with bits 23 would read
      // like program 12 with bits 3.
      identity +=
          decimal(run.program) + ' ' + decimal(std::bit_cast<std::uint64_t>(run.result.latency_ns)) + '\n';
    }
  }
  return identity;
}

}  // namespace quendrix
