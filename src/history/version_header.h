#pragma once
// One stored version's metadata, which is also the header line of its
// version file: {"id":…,"createdMs":…,"bytes":…,"sourceModifiedMs":…|null,"sha256":…}

#include "support/command_args.h"
#include "support/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brin::history {

struct HistoryVersionSummary {
    std::string id;
    std::uint64_t created_ms = 0;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> source_modified_ms;
    std::string sha256;  // lower-case hexadecimal

    bool operator==(const HistoryVersionSummary&) const = default;
};

/// The summary as a JSON object, keys in the fixed order.
support::Json summary_json(const HistoryVersionSummary& summary);

/// The compact JSON header (without the line feed that follows it).
std::string write_history_version_header(const HistoryVersionSummary& summary);

/// Reads a header strictly: one object, `sourceModifiedMs` optional, the
/// other four required, unknown keys ignored, a repeated key refused.
support::Result<HistoryVersionSummary> parse_history_version_header(std::string_view text);

} // namespace brin::history
