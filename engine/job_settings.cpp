/*
 * Moves settings between a TSettingsStore and the program: start-up values such as language,
 * window placement, folders and format filter, the action order kept under Pos keys, and the job's
 * settings groups. Those groups go through ReadGroups and WriteGroups, which walk the settings
 * table and reach the job through each row's Field getter and setter, converting with ValueOfText
 * and TextOf. Job files are checked by JobFileProblem, read over a job by ReadJobFile and built by
 * JobFileOf. Writes of several values hold a TUpdateScope so the store writes them together. Curve
 * helpers turn channel points into "X,Y:X,Y" text and back.
 */
#include "engine/job_settings.h"

#include <algorithm>

#include "engine/action_table.h"
#include "engine/batch_runner.h"
#include "platform/error.h"
#include "platform/system_language.h"

namespace quillmere {

namespace {

// PosName(3) gives "Pos3": the key ReadActionOrder reads and WriteActionPosition writes for that
// position.
std::string PosName(int position) {
    return "Pos" + std::to_string(position);
}

// An absent value leaves the target as it was, so the filter's default switches stay on.
template <typename T>
void ReadInto(const std::optional<T>& value, T& target) {
    if (value) {
        target = *value;
    }
}

/// Whether a row belongs to one of the groups and reaches into the job.
bool IsIn(const TSetting& row, std::initializer_list<TSettingGroup> groups) {
    return row.Field && std::find(groups.begin(), groups.end(), row.Group) != groups.end();
}

/// Reads the job's values of some groups: a missing value, or one that is not of its type or
/// outside its range, leaves the job's setting. Answers the first row whose value the job could
/// not hold (a curve of too many points), or null.
const TSetting* ReadGroups(const TSettingsStore& store, std::initializer_list<TSettingGroup> groups,
                           TBatchJob& job) {
    const TSetting* refused = nullptr;
    for (const TSetting& row : Settings()) {
        if (!IsIn(row, groups)) {
            continue;
        }
        const std::optional<std::string> text = store.ReadString(row.Name);
        const std::optional<TSettingValue> value = text ? ValueOfText(row, *text) : std::nullopt;
        // Set is only tried for a value that was read, converted and in range; only the first
        // refusal is kept, but later rows are still read and set because the null check comes
        // last.
        if (value && InRange(row, *value) && !row.Field.Set(job, *value) && refused == nullptr) {
            refused = &row;
        }
    }
    return refused;
}

/// Writes the job's values of some groups in one file write, keeping the runs of number fields (see
/// TWriteRule).
void WriteGroups(TSettingsStore& store, std::initializer_list<TSettingGroup> groups,
                 const TBatchJob& job) {
    // A row whose value the job cannot give stops the run: later rows are skipped until a wrAlways
    // row starts a new one. For border widths top, bottom, left, right with bottom not an integer,
    // only top is written.
    const TSettingsStore::TUpdateScope oneWrite(store);
    bool runStopped = false;
    for (const TSetting& row : Settings()) {
        if (!IsIn(row, groups)) {
            continue;
        }
        if (row.Rule == wrAlways) {
            runStopped = false;
        } else if (runStopped) {
            continue;
        }
        std::optional<TSettingValue> value = row.Field.Get(job);
        // A wrDefaultIfInvalid row writes its table default instead of stopping the run.
        if (!value && row.Rule == wrDefaultIfInvalid) {
            value = DefaultOf(row);
        }
        if (!value) {
            runStopped = true;
            continue;
        }
        store.WriteString(row.Name, TextOf(*value));
    }
}

}  // namespace

std::string ReadLanguage(const TSettingsStore& store) {
    // value_or evaluates its argument, so the system language is asked for even when a code is
    // stored.
    return store.ReadString("Language").value_or(SystemDefaultLanguage());
}

void WriteLanguage(TSettingsStore& store, const std::string& code) {
    store.WriteString("Language", code);
}

TWindowPlacement ReadWindowPlacement(const TSettingsStore& store) {
    return {store.ReadInteger("FormTop"), store.ReadInteger("FormLeft"),
            store.ReadInteger("FormWidth"), store.ReadInteger("FormHeight")};
}

void WriteWindowPlacement(TSettingsStore& store, std::int32_t top, std::int32_t left,
                          std::int32_t width, std::int32_t height) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteInteger("FormTop", top);
    store.WriteInteger("FormLeft", left);
    store.WriteInteger("FormWidth", width);
    store.WriteInteger("FormHeight", height);
}

TFormatFilter ReadFormatFilter(const TSettingsStore& store) {
    TFormatFilter filter;
    ReadInto(store.ReadFlag("FormatsAll"), filter.All);
    for (std::size_t i = 0; i < filter.Formats.size(); ++i) {
        ReadInto(store.ReadFlag(TFormatFilter::Names[i]), filter.Formats[i]);
    }
    return filter;
}

void WriteFormatFilter(TSettingsStore& store, const TFormatFilter& filter) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteFlag("FormatsAll", filter.All);
    for (std::size_t i = 0; i < filter.Formats.size(); ++i) {
        store.WriteFlag(TFormatFilter::Names[i], filter.Formats[i]);
    }
}

void WriteFolderImport(TSettingsStore& store, const TFormatFilter& filter,
                       const std::string& folder) {
    // The scope stays open across WriteFormatFilter's own writes, so the folder and the filter are
    // written together.
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteString("FolderAuto", folder);
    WriteFormatFilter(store, filter);
}

std::optional<std::string> ReadFolder(const TSettingsStore& store, const std::string& name) {
    return store.ReadString(name);
}

void WriteFolderManual(TSettingsStore& store, const std::string& folder) {
    store.WriteString("FolderManual", folder);
}

std::optional<std::int32_t> ReadManualThumbnailSize(const TSettingsStore& store) {
    // The key comes from the settings table's row, so it is the same name the table uses for this
    // setting.
    return store.ReadInteger(FindSetting("ManualThumbnailSize")->Name);
}

void WriteManualThumbnailSize(TSettingsStore& store, std::int32_t size) {
    store.WriteInteger(FindSetting("ManualThumbnailSize")->Name, size);
}

void ReadActionOrder(const TSettingsStore& store, TActionOrder& order) {
    // Positions without a stored name are skipped; an unknown name returns at once, so later
    // positions are not applied.
    for (int n = 1; n <= 25; ++n) {
        const std::optional<std::string> name = store.ReadString(PosName(n));
        if (!name) {
            continue;
        }
        if (FindAction(*name) == nullptr) {
            return;
        }
        // The panel moves to position n; positions past the last one put it at the end.
        auto current = std::find(order.begin(), order.end(), *name);
        // Clamped to the last place: with four actions, Pos9 puts its action at the end.
        const auto target = order.begin() + std::min<std::ptrdiff_t>(n - 1, std::ssize(order) - 1);
        // With [A,B,C,D]: C at n=1 rotates the front to [C,A,B,D]; A at n=3 rotates forward to
        // [B,C,A,D].
        if (current < target) {
            std::rotate(current, current + 1, target + 1);
        } else {
            std::rotate(target, current, current + 1);
        }
    }
}

void ReadJobSettings(const TSettingsStore& store, TBatchJob& job) {
    ReadActionOrder(store, job.ActionOrder);
    // The order is restored before the groups; a refused curve is ignored here, unlike in
    // ReadJobFile.
    ReadGroups(store, {sgAction, sgDestination}, job);
}

void WriteActionSettings(TSettingsStore& store, const TBatchJob& job) {
    WriteGroups(store, {sgAction}, job);
}

void WriteDestinationSettings(TSettingsStore& store, const TDestinationSettings& destination) {
    // A default job carries the destination so the rows' getters can reach it; only sgDestination
    // rows are written, so its other defaults never reach the store.
    TBatchJob job;
    job.Destination = destination;
    WriteGroups(store, {sgDestination}, job);
}

std::int32_t ReadItemsInFlight(const TSettingsStore& store) {
    const TSetting& row = *FindSetting("ItemsInFlight");
    const std::optional<std::int32_t> stored = store.ReadInteger(row.Name);
    // A missing or out-of-range count falls back to the per-core default.
    return stored && InRange(row, *stored) ? *stored : DefaultItemsInFlight();
}

void WriteActionPosition(TSettingsStore& store, int position, const std::string& action) {
    store.WriteString(PosName(position), action);
}

std::optional<std::string> JobFileProblem(const TSettingsStore& file) {
    // Stops at the first problem in the order Values() gives; an unknown key is reported before
    // its value is checked.
    for (const auto& [name, text] : file.Values()) {
        const TSetting* row = FindSetting(name);
        if (row == nullptr) {
            return "unknown key " + name;
        }
        const std::optional<TSettingValue> value = ValueOfText(*row, text);
        if (!value) {
            return name + " must " + TypeDescription(row->Type) + ", not \"" + text + "\"";
        }
        if (!InRange(*row, *value)) {
            return name + " must be from " + std::to_string(row->Low) + " to " +
                   std::to_string(row->High) + ", not " + text;
        }
    }
    return std::nullopt;
}

void ReadJobFile(const TSettingsStore& file, TBatchJob& job) {
    ReadActionOrder(file, job.ActionOrder);
    if (const TSetting* refused = ReadGroups(file, {sgJob, sgAction, sgDestination}, job)) {
        // The refused row's text is present, since ReadGroups only calls Set with a value it read
        // from the file.
        throw EQmError(std::string(refused->Name) + ": \"" + *file.ReadString(refused->Name) +
                       "\" is not a curve of at most 32 points");
    }
}

TSettingsStore JobFileOf(const TBatchJob& job) {
    TSettingsStore file;
    for (std::size_t p = 0; p < job.ActionOrder.size(); ++p) {
        // Positions are 1-based and written before the groups, matching what ReadActionOrder
        // expects.
        WriteActionPosition(file, static_cast<int>(p) + 1, job.ActionOrder[p]);
    }
    WriteGroups(file, {sgJob, sgAction, sgDestination}, job);
    return file;
}

std::optional<std::vector<TQmCurvePoint>> ParseCurvePoints(const std::string& text) {
    std::vector<TQmCurvePoint> points;
    std::size_t start = 0;
    // The bound includes text.size() so the part after the last ':' is parsed too; "0,0:255,255"
    // gives two points, while empty text or a trailing ':' yields a part with no comma and so
    // nothing.
    while (start <= text.size()) {
        // A missing ':' makes find return npos, clamped to the end; start then passes the size and
        // ends the loop.
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string point = text.substr(start, end - start);
        const std::size_t comma = point.find(',');
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        const auto x = DecimalInteger(point.substr(0, comma));
        const auto y = DecimalInteger(point.substr(comma + 1));
        if (!x || !y || *x < 0 || *x > 255 || *y < 0 || *y > 255) {
            return std::nullopt;
        }
        points.push_back({*x, *y});
        start = end + 1;
    }
    return points;
}

bool SetCurvePoints(TQmColorCurve& curve, TQmCurveChannel channel,
                    const std::vector<TQmCurvePoint>& points) {
    // AddCurvePoint works on the current channel, so the caller's channel is saved and restored
    // around the additions.
    const TQmCurveChannel current = curve.Channel();
    curve.ResetChannelCurve(channel);
    curve.SetChannel(channel);
    bool accepted = true;
    for (const TQmCurvePoint& point : points) {
        // Once a point is refused, the short-circuit adds no further points, but the channel has
        // already been reset.
        accepted = accepted && curve.AddCurvePoint(point) >= 0;
    }
    curve.SetChannel(current);
    return accepted;
}

std::string CurvePointsText(const TQmColorCurve& curve, TQmCurveChannel channel) {
    std::string text;
    for (std::int32_t i = 0; i < curve.GetCurvePointCount(channel); ++i) {
        const TQmCurvePoint point = curve.GetCurvePoint(channel, i);
        // The first point gets no ':' before it, giving the same text ParseCurvePoints reads.
        text += (i == 0 ? "" : ":") + std::to_string(point.X) + ',' + std::to_string(point.Y);
    }
    return text;
}

}  // namespace quillmere
