#pragma once

#include <cstdint>

#include "lang/message_text.h"

namespace quillmere {

struct TBatchResult;

/// The header of a run's results: finished or cancelled, then how many of the images were
/// saved, the two counts set large and bold. The window shows its markup; a terminal shows it
/// without (TQmMessages::ComposePlain).
TQmMessageText ResultHeader(const TBatchResult& result);

/// The header of the warnings below the results, with their count in bold.
TQmMessageText WarningsHeader(std::int32_t count);

}  // namespace quillmere
