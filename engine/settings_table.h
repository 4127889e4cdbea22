#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "image/color.h"

namespace quillmere {

struct TBatchJob;

/// The type of a stored value. Flags are stored as 1 or 0, colours as ColorToText writes them,
/// curves as "X,Y:X,Y:...", action names as an action's panel name.
enum TSettingType { stString, stInteger, stFlag, stColor, stCurve, stActionName };

/// A value as the program holds it: text (strings, curves, action names), a whole number, a
/// flag or a colour.
using TSettingValue = std::variant<std::string, std::int32_t, bool, TColor>;

/// Where a value lives in a job: reads it out and puts it in. `Get` answers nothing for a text
/// field that holds no whole number (a custom width being typed); `Set` answers false when the
/// job cannot hold a value of the right type (a curve of too many points).
struct TJobField {
    std::optional<TSettingValue> (*Get)(const TBatchJob&) = nullptr;
    bool (*Set)(TBatchJob&, const TSettingValue&) = nullptr;

    explicit operator bool() const { return Get != nullptr; }
};

/// Which values are read and written together.
enum TSettingGroup {
    sgWindow,       // the window's own values: language, placement, folders, format filter
    sgOrder,        // Pos1 to Pos25, the action order
    sgAction,       // the action settings, written when the action page is left
    sgDestination,  // the destination settings, written at the start of a run
    sgJob           // kept by job files only: action switches, brightness etc., curves
};

/// How a value whose text field may hold no whole number is written. The rows of one run (the
/// custom width and height; the four border widths) are written in order, and a text that is
/// no number stops the writing of itself and of the rest of the run.
enum TWriteRule {
    wrAlways,
    wrStopsRun,
    /// Written as its default when its text is no number: the field resets itself when it is
    /// left that way (the custom height).
    wrDefaultIfInvalid
};

/// What the file-name fields refuse as the user types.
enum TTextRule {
    trAny,
    trFileName,  // no " * / : < > ? \ |
    trDigits     // only 0 to 9
};

/// One value the program keeps. Rows bound to a job field take their default from a job as it
/// is made (engine/batch_job.h); the others carry it here as stored text.
struct TSetting {
    const char* Name;
    TSettingType Type;
    TSettingGroup Group;
    TJobField Field = {};
    const char* Default = "";
    /// Integers: the accepted range. Strings: High is the longest text in characters.
    std::int32_t Low = INT32_MIN;
    std::int32_t High = INT32_MAX;
    TWriteRule Rule = wrAlways;
    TTextRule Text = trAny;
    /// The command-line option that sets this value, or null.
    const char* Option = nullptr;
    /// A flag of a choice group: the option's word that picks it. An integer with named values:
    /// the names from Low upwards, separated by "|".
    const char* Words = nullptr;
    /// The flag (by its stored name) that the option switches on as well, or null.
    const char* SwitchesOn = nullptr;
    /// A writer setting that only means something for a new format (the colour depth, the
    /// quality, options of single output formats' encoders).
    bool NeedsNewFormat = false;
};

/// Every value the program keeps, in the order start-up reads them: the window's, the action
/// order, the job file's keys, the action settings, the destination settings.
const std::vector<TSetting>& Settings();
/// The row of a stored name, compared without regard to letter case; null when there is none.
const TSetting* FindSetting(std::string_view name);
/// The rows whose Option is `option`, in table order.
std::vector<const TSetting*> SettingsOfOption(std::string_view option);

/// The value a stored text stands for, when the text is of the row's type (the range is not
/// checked here).
std::optional<TSettingValue> ValueOfText(const TSetting& setting, const std::string& text);
/// Whether a value lies in the row's range (only integers have one).
bool InRange(const TSetting& setting, const TSettingValue& value);
/// The stored text of a value.
std::string TextOf(const TSettingValue& value);
/// What holds while the value is absent; nothing where no stored value stands for that (the
/// window's placement, the language, positions past the seventh).
std::optional<TSettingValue> DefaultOf(const TSetting& setting);
/// What a type accepts, as the words after "must" in a message: "be a whole number", "name an
/// action panel such as ...".
std::string TypeDescription(TSettingType type);

}  // namespace quillmere
