// The settings and action tables walked row by row: every value the job holds goes through the
// settings store, a job file and the command line and comes back unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cli/cli_options.h"
#include "engine/action_table.h"
#include "engine/job_settings.h"
#include "engine/settings_table.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

/// Writes a store as an INI file and reads it back, as the next program start would.
TSettingsStore ThroughAFile(const TSettingsStore& store) {
    static testing::TTempFolder folder;
    const std::filesystem::path path = folder.Path() / "settings.ini";
    std::ofstream(path) << store.ToIniText();
    return TSettingsStore::LoadedFrom(path);
}

/// A value of the row's type, in its range and its field's rules, other than the default where
/// the field alone can take one.
TSettingValue OtherValue(const TSetting& row) {
    const TSettingValue designed = *DefaultOf(row);
    switch (row.Type) {
        case stInteger:
            return std::get<std::int32_t>(designed) == row.High ? row.Low : row.High;
        case stFlag:
            return !std::get<bool>(designed);
        case stColor:
            return TColor{0x123456};
        case stCurve:
            return std::string("64,80");
        case stString:
        case stActionName:
            break;
    }
    if (row.Text == trDigits) {
        return std::string("42");
    }
    return std::string(row.High == 1 ? "-" : "a b");
}

/// Every value of the job, as the table's rows read it.
std::map<std::string, std::optional<TSettingValue>> ValuesOf(const TBatchJob& job) {
    std::map<std::string, std::optional<TSettingValue>> values;
    for (const TSetting& row : Settings()) {
        if (row.Field) {
            values[row.Name] = row.Field.Get(job);
        }
    }
    return values;
}

/// How the command line gives the values that no option of their own sets; "{}" stands for the
/// value's text.
const std::map<std::string, std::vector<std::string>> ComposedOptions = {
    {"BatchRotateOn", {"--rotate", "0"}},
    {"BatchColorcurveOn", {"--curve", "rgb=64,80"}},
    {"BatchColorcurveRGB", {"--curve", "rgb={}"}},
    {"BatchColorcurveRed", {"--curve", "red={}"}},
    {"BatchColorcurveGreen", {"--curve", "green={}"}},
    {"BatchColorcurveBlue", {"--curve", "blue={}"}},
    {"BatchAdjustBCSOn", {"--brightness", "0"}},
    {"BatchCutBordersOn", {"--cut-borders", "0,0,0,0"}},
    {"BatchCutBordersTop", {"--cut-borders", "{},0,0,0"}},
    {"BatchCutBordersBottom", {"--cut-borders", "0,{},0,0"}},
    {"BatchCutBordersLeft", {"--cut-borders", "0,0,{},0"}},
    {"BatchCutBordersRight", {"--cut-borders", "0,0,0,{}"}},
    {"BatchResizeOn", {"--resize", "uhd"}},
    {"BatchResizeResolutionCustom", {"--resize", "320x240"}},
    {"BatchResizeResolutionCustomWidth", {"--resize", "{}x240"}},
    {"BatchResizeResolutionCustomHeight", {"--resize", "320x{}"}},
    {"BatchResizeResolutionPercent", {"--resize", "50%"}},
    {"BatchResizeResolutionPercentValue", {"--resize", "{}%"}},
    {"BatchMirrorOn", {"--mirror", "h"}},
    {"BatchMirrorHorizontally", {"--mirror", "h"}},
    {"BatchMirrorVertically", {"--mirror", "v"}},
    {"BatchSharpenBlurOn", {"--sharpen-blur", "0"}},
    {"DestinationNewFilename", {"--name", "neu"}},
    {"DestinationNewFilenameNew", {"--name", "neu"}},
    {"DestinationNewFilenameAdd", {"--prefix", "neu_"}},
    {"DestinationNewFilenameAddValue", {"--prefix", "{}"}},
    {"DestinationNewFilenameAddBack", {"--suffix", "_neu"}},
    {"DestinationNewExtension", {"-f", "jpg"}},
    {"DestinationNewFolder", {"-o", "out"}},
};

/// The arguments that give a row the value on the command line.
std::vector<std::string> ArgumentsFor(const TSetting& row, const TSettingValue& value) {
    std::vector<std::string> arguments;
    if (row.Option == nullptr) {
        const auto composed = ComposedOptions.find(row.Name);
        if (composed == ComposedOptions.end()) {
            ADD_FAILURE() << row.Name << " cannot be given on the command line";
            return arguments;
        }
        arguments = composed->second;
        const std::size_t field = arguments.back().find("{}");
        if (field != std::string::npos) {
            arguments.back().replace(field, 2, TextOf(value));
        }
        return arguments;
    }
    arguments.push_back(row.Option);
    if (row.Type == stFlag && row.Words != nullptr) {
        arguments.push_back(row.Words);
    } else if (row.Type == stInteger && row.Words != nullptr) {
        std::string words = std::string(row.Words) + "|";
        for (std::int32_t n = row.Low; n < std::get<std::int32_t>(value); ++n) {
            words.erase(0, words.find('|') + 1);
        }
        arguments.push_back(words.substr(0, words.find('|')));
    } else if (row.Type != stFlag) {
        arguments.push_back(TextOf(value));
    }
    return arguments;
}

TEST(SettingsTable, EveryValueRoundTripsThroughStoreJobFileAndCommandLine) {
    const auto designed = ValuesOf(TBatchJob());
    for (const TSetting& row : Settings()) {
        if (!row.Field) {
            continue;
        }
        SCOPED_TRACE(row.Name);
        TBatchJob job;
        ASSERT_TRUE(row.Field.Set(job, OtherValue(row)));
        const auto values = ValuesOf(job);
        // A choice that is on by default is left by picking another; that one has its own row.
        if (values == designed) {
            EXPECT_EQ(row.Type, stFlag);
            continue;
        }

        TSettingsStore store;
        WriteActionSettings(store, job);
        WriteDestinationSettings(store, job.Destination);
        TBatchJob restored;
        ReadJobSettings(ThroughAFile(store), restored);
        EXPECT_EQ(ValuesOf(restored), row.Group == sgJob ? designed : values)
            << "the store keeps everything but the job's own values";

        const TSettingsStore file = ThroughAFile(JobFileOf(job));
        EXPECT_EQ(JobFileProblem(file), std::nullopt);
        TBatchJob fromFile;
        ReadJobFile(file, fromFile);
        EXPECT_EQ(ValuesOf(fromFile), values);

        std::vector<std::string> arguments = {"run"};
        for (const std::string& argument : ArgumentsFor(row, *row.Field.Get(job))) {
            arguments.push_back(argument);
        }
        arguments.push_back("a.bmp");
        TBatchJob fromCommandLine;
        cli::ApplyJobEdits(cli::ParseCommandLine(arguments), fromCommandLine);
        EXPECT_EQ(row.Field.Get(fromCommandLine), row.Field.Get(job));
    }
}

TEST(SettingsTable, RowsAgreeWithEachOtherAndWithTheActions) {
    for (const TSetting& row : Settings()) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FindSetting(row.Name), &row) << "stored names are unique";
        if (const std::optional<TSettingValue> designed = DefaultOf(row)) {
            EXPECT_TRUE(InRange(row, *designed));
            EXPECT_EQ(ValueOfText(row, TextOf(*designed)), designed);
        }
        if (row.SwitchesOn != nullptr) {
            ASSERT_NE(FindSetting(row.SwitchesOn), nullptr);
            EXPECT_EQ(FindSetting(row.SwitchesOn)->Type, stFlag);
        }
    }
    const TBatchJob job;
    for (const TAction& action : Actions()) {
        EXPECT_EQ(FindAction(action.PanelName), &action);
        EXPECT_EQ(&ActionOf(action.Kind), &action);
        ASSERT_NE(FindSetting(action.SwitchKey), nullptr) << action.SwitchKey;
        EXPECT_FALSE(action.IsOn(job)) << "every action is off in a new job";
    }
    EXPECT_EQ(FindAction("Resize"), nullptr);
}

}  // namespace
}  // namespace quillmere
