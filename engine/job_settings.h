#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/batch_job.h"
#include "engine/settings_store.h"
#include "engine/settings_table.h"
#include "ops/color_curve.h"

namespace quillmere {

// --- Start-up read ----------------------------------------------------------------------------

/// The stored language code, or the system's default ("de" for a German system, else "en").
std::string ReadLanguage(const TSettingsStore& store);
void WriteLanguage(TSettingsStore& store, const std::string& code);

/// The window's place and size; each is absent when not stored (the window is then centred at
/// its designed size 960 x 720).
struct TWindowPlacement {
    std::optional<std::int32_t> Top;
    std::optional<std::int32_t> Left;
    std::optional<std::int32_t> Width;
    std::optional<std::int32_t> Height;
};
TWindowPlacement ReadWindowPlacement(const TSettingsStore& store);
/// Written when the program ends.
void WriteWindowPlacement(TSettingsStore& store, std::int32_t top, std::int32_t left,
                          std::int32_t width, std::int32_t height);

/// The format filter of the folder import: all formats, or the single formats by their names
/// (`FormatsBMP` ... `FormatsWMF`); every switch on by default.
struct TFormatFilter {
    static constexpr std::array<const char*, 12> Names = {
        "FormatsBMP",   "FormatsGIF", "FormatsICO", "FormatsJPEG", "FormatsPCX",  "FormatsPNG",
        "FormatsPSEPS", "FormatsPSD", "FormatsRAW", "FormatsTIFF", "FormatsWEBP", "FormatsWMF"};
    bool All = true;
    std::array<bool, 12> Formats = {true, true, true, true, true, true,
                                    true, true, true, true, true, true};
};
TFormatFilter ReadFormatFilter(const TSettingsStore& store);
void WriteFormatFilter(TSettingsStore& store, const TFormatFilter& filter);
/// Written when the folder page is left with "Weiter": the format filter and the folder shown.
void WriteFolderImport(TSettingsStore& store, const TFormatFilter& filter,
                       const std::string& folder);
/// `FolderAuto` or `FolderManual`, read when its page opens.
std::optional<std::string> ReadFolder(const TSettingsStore& store, const std::string& name);
void WriteFolderManual(TSettingsStore& store, const std::string& folder);
/// The thumbnail size the manual page was left with; nothing when none is stored.
std::optional<std::int32_t> ReadManualThumbnailSize(const TSettingsStore& store);
void WriteManualThumbnailSize(TSettingsStore& store, std::int32_t size);

/// Restores the action order from `Pos1` ... `Pos25`: each stored name moves that action to its
/// position; a name that is no action stops the restore, the rest keeps its order.
void ReadActionOrder(const TSettingsStore& store, TActionOrder& order);
/// Fills the job's action and destination settings from the store; a missing value, or one that
/// cannot be converted, leaves the designed setting.
void ReadJobSettings(const TSettingsStore& store, TBatchJob& job);
/// How many images a run of the window works on at once: the stored "ItemsInFlight" within its
/// row's range, else one per processor core, at most 4.
std::int32_t ReadItemsInFlight(const TSettingsStore& store);

// --- Writes -----------------------------------------------------------------------------------

/// Leaving the action page with "Weiter": the action settings. The custom size only when its
/// width is an integer; the border widths in the order top, bottom, left, right up to the
/// first one that is not an integer.
void WriteActionSettings(TSettingsStore& store, const TBatchJob& job);
/// The start of a run, after the start checks: every destination value.
void WriteDestinationSettings(TSettingsStore& store, const TDestinationSettings& destination);
/// The runner's record of the action at a position, 1 to 7.
void WriteActionPosition(TSettingsStore& store, int position, const std::string& action);

// --- Job files --------------------------------------------------------------------------------

/// The first problem of a job file: a key that is neither a store value nor a job key, or a
/// value that its type cannot hold. Nothing when the file is sound.
std::optional<std::string> JobFileProblem(const TSettingsStore& file);
/// Reads a job file over the job: the store's values as at start-up, then the job keys.
/// Raises EQmError for a curve the editor would refuse.
void ReadJobFile(const TSettingsStore& file, TBatchJob& job);
/// The job as a job file: order, action settings and switches, destination.
TSettingsStore JobFileOf(const TBatchJob& job);

// --- Curve text -------------------------------------------------------------------------------

/// "X,Y:X,Y:..." with levels 0 to 255; nothing for any other text.
std::optional<std::vector<TQmCurvePoint>> ParseCurvePoints(const std::string& text);
/// Replaces the curve of a channel by the identity with these points put on it; false when the
/// curve cannot hold them (more than 32 points).
bool SetCurvePoints(TQmColorCurve& curve, TQmCurveChannel channel,
                    const std::vector<TQmCurvePoint>& points);
std::string CurvePointsText(const TQmColorCurve& curve, TQmCurveChannel channel);

}  // namespace quillmere
