#include "engine/result_header.h"

#include <string>

#include "engine/batch_runner.h"
#include "lang/message_keys.h"

namespace quillmere {

namespace {

/// A count as one value with its markup around it, so that a terminal drops the markup and
/// keeps the number.
std::string LargeBold(std::int32_t count) {
    return "<FONT FACE=\"\" SIZE=\"18\"><B>" + std::to_string(count) + "</B></FONT>";
}

}  // namespace

TQmMessageText ResultHeader(const TBatchResult& result) {
    return TQmMessageText()
        .Msg(result.Finished ? MsgFinishedHeader : MsgCancelledHeader)
        .Raw(" ")
        .Raw(LargeBold(result.SavedCount))
        .Raw(" ")
        .Msg(MsgCountsJoin)
        .Raw(" ")
        .Raw(LargeBold(result.TotalCount))
        .Msg(MsgCountsEnd);
}

TQmMessageText WarningsHeader(std::int32_t count) {
    return TQmMessageText()
        .Msg(MsgWarningsHeader)
        .Raw(" ")
        .Raw("<B>" + std::to_string(count) + "</B>");
}

}  // namespace quillmere
