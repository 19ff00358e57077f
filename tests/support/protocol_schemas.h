#pragma once

#include <string>

namespace qc::test {

// What a text of standard output holds, one JSON value per line.
enum class StdoutContent { records, windowDocument };

// The faults of each line against the protocol's JSON Schemas in docs/, as
// scripts/validate_records.py reports them; empty when every line conforms.
std::string schemaFaults(const std::string& lines, StdoutContent content);

}  // namespace qc::test
