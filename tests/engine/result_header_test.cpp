#include "engine/result_header.h"

#include <gtest/gtest.h>

#include "engine/batch_runner.h"
#include "lang/messages.h"

namespace quillmere {
namespace {

// The window shows the header with its markup, the command line without; both come from the
// one text, so the wording and the counts cannot drift apart.
TEST(ResultHeader, SaysHowTheRunEndedWithTheCountsForWindowAndTerminal) {
    const TQmMessages messages = TQmMessages::Parse(
        "[FormMain]\nStr59=Finished:\nStr60=of\nStr61=< images saved.>\n"
        "Str62=Run <B>cancelled</B>:\nStr63=Warnings:\n");
    const std::string large = "<FONT FACE=\"\" SIZE=\"18\"><B>";
    struct TCase {
        bool Finished;
        std::int32_t Saved;
        std::int32_t Total;
        std::string Rich;
        std::string Plain;
    };
    const TCase cases[] = {
        {true, 3, 3,
         "Finished: " + large + "3</B></FONT> of " + large + "3</B></FONT> images saved.",
         "Finished: 3 of 3 images saved."},
        {false, 1, 12,
         "Run <B>cancelled</B>: " + large + "1</B></FONT> of " + large +
             "12</B></FONT> images saved.",
         "Run cancelled: 1 of 12 images saved."},
    };
    for (const TCase& test : cases) {
        TBatchResult result;
        result.Finished = test.Finished;
        result.SavedCount = test.Saved;
        result.TotalCount = test.Total;
        EXPECT_EQ(messages.Compose(ResultHeader(result)), test.Rich);
        EXPECT_EQ(messages.ComposePlain(ResultHeader(result)), test.Plain);
    }
    EXPECT_EQ(messages.Compose(WarningsHeader(4)), "Warnings: <B>4</B>");
    EXPECT_EQ(messages.ComposePlain(WarningsHeader(4)), "Warnings: 4");
}

}  // namespace
}  // namespace quillmere
