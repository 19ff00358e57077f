#pragma once

#include <optional>

#include "platform/media_time.h"
#include "platform/sample_buffer.h"

namespace qc {

// What of an audio piece lies from start on: the whole piece when it begins
// then or later, none when it ends by then, and the tail of one that straddles
// start, cut at the sample nearest to it. A piece without a time is left as it
// is, for the writer to judge.
std::optional<platform::SampleBuffer> audioFrom(const platform::SampleBuffer& piece,
                                                platform::MediaTime start);

}  // namespace qc
