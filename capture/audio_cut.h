#pragma once

#include <optional>

#include "platform/media_sample.h"
#include "platform/media_time.h"

namespace qc {

// What of an audio piece lies from start on: the whole piece when it begins
// then or later, none when it ends by then, and the tail of one that straddles
// start, cut at the sample nearest to it. A piece without a time is left as it
// is, for the writer to judge.
std::optional<platform::MediaSample> audioFrom(const platform::MediaSample& piece,
                                               platform::MediaTime start);

// Where the piece's sound ends; invalid for a piece without a time or samples.
platform::MediaTime audioEnd(const platform::MediaSample& piece);

}  // namespace qc
