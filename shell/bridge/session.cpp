/*
 * Connects the window to the engine's settings layer. Each Stored or Store method maps one window
 * value onto a read or write function over fStore. ResetJob, SetItems and PrepareDestination
 * change fJob directly. The job settings loaded from the store live in fJob until
 * StoreActionSettings or StoreDestinationSettings writes them back.
 */
#include "shell/bridge/session.h"

#include "platform/data_folder.h"

namespace quillmere::shell {

// Delegates to the file constructor with the default settings file.
TSession::TSession() : TSession(TSettingsStore::DefaultFile()) {}

TSession::TSession(const std::filesystem::path& settingsFile)
    : fStore(TSettingsStore::AtFile(settingsFile)) {}

std::string TSession::StoredLanguage() const {
    return ReadLanguage(fStore);
}

void TSession::StoreLanguage(const std::string& code) {
    WriteLanguage(fStore, code);
}

TSession::TPlacement TSession::StoredPlacement() const {
    const TWindowPlacement stored = ReadWindowPlacement(fStore);
    return {stored.Left, stored.Top, stored.Width, stored.Height};
}

void TSession::StorePlacement(const QRect& bounds) {
    WriteWindowPlacement(fStore, bounds.top(), bounds.left(), bounds.width(), bounds.height());
}

void TSession::LoadJobSettings() {
    ReadActionOrder(fStore, fJob.ActionOrder);
    ReadJobSettings(fStore, fJob);
}

void TSession::StoreActionSettings() {
    WriteActionSettings(fStore, fJob);
}

void TSession::StoreDestinationSettings() {
    WriteDestinationSettings(fStore, fJob.Destination);
}

std::optional<QString> TSession::StoredFolder(bool manualPage) const {
    // Each source page keeps its folder under a key of its own.
    const auto folder = ReadFolder(fStore, manualPage ? "FolderManual" : "FolderAuto");
    if (!folder) {
        return std::nullopt;
    }
    return QString::fromStdString(*folder);
}

void TSession::StoreManualFolder(const QString& folder) {
    WriteFolderManual(fStore, folder.toStdString());
}

std::optional<int> TSession::StoredThumbnailSize() const {
    return ReadManualThumbnailSize(fStore);
}

void TSession::StoreThumbnailSize(int size) {
    WriteManualThumbnailSize(fStore, size);
}

TFormatFilter TSession::StoredFormatFilter() const {
    return ReadFormatFilter(fStore);
}

void TSession::StoreFolderImport(const QString& folder, const TFormatFilter& filter) {
    WriteFolderImport(fStore, filter, folder.toStdString());
}

// Only the Enabled switches are cleared. The other options of these actions, and the destination,
// keep their loaded values, so switching an action back on restores them.
void TSession::ResetJob() {
    fJob.Items.clear();
    fJob.CurrentSourceType = stNone;
    fJob.Rotate.Enabled = false;
    fJob.Colorcurve.Enabled = false;
    fJob.Colorcurve.Curve = TQmColorCurve();
    fJob.AdjustBCS = TAdjustBCSSettings();
    fJob.CutBorders.Enabled = false;
    fJob.Resize.Enabled = false;
    fJob.Mirror.Enabled = false;
    fJob.SharpenBlur.Enabled = false;
}

void TSession::SetItems(const std::vector<TImageListModel::TEntry>& entries, int sourceType) {
    // The number is cast without a range check; callers pass 1, 2 or 3.
    fJob.CurrentSourceType = static_cast<TSourceType>(sourceType);
    fJob.Items.clear();
    for (const TImageListModel::TEntry& entry : entries) {
        // Entries with a held picture pass that picture on; the rest become file items by path.
        if (entry.Held) {
            fJob.Items.push_back(TSourceItem::Held(entry.Held));
        } else {
            fJob.Items.push_back(TSourceItem::File(entry.Path.toStdString()));
        }
    }
}

void TSession::PrepareDestination(bool clipboardSource) {
    // Any other source leaves the destination exactly as loaded.
    if (clipboardSource) {
        fJob.Destination.KeepMode = false;
        fJob.Destination.SetNewFilename(true);
    }
}

std::filesystem::path EnsureApplicationDataFolder() {
    const std::filesystem::path folder = ApplicationDataFolder();
    std::error_code error;
    // The error_code overload keeps a failure from throwing. The path is returned even when
    // creation fails, and a folder that already exists is no error.
    std::filesystem::create_directories(folder, error);
    return folder;
}

}  // namespace quillmere::shell
