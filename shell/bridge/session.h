#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/batch_job.h"
#include "engine/job_settings.h"
#include "engine/settings_store.h"
#include "shell/models/image_list_model.h"

namespace quillmere::shell {

/// The window's side of the engine: the settings store, the job being built and the values the
/// window reads and writes through them. The store is written only on the window's thread, and
/// during a run only by the runner.
class TSession {
  public:
    /// A session over the settings file of the user.
    TSession();
    /// A session over another settings file (tests).
    explicit TSession(const std::filesystem::path& settingsFile);

    TSettingsStore& Store() { return fStore; }
    TBatchJob& Job() { return fJob; }
    const TBatchJob& Job() const { return fJob; }

    std::string StoredLanguage() const;
    void StoreLanguage(const std::string& code);

    struct TPlacement {
        std::optional<int> Left, Top, Width, Height;
    };
    TPlacement StoredPlacement() const;
    void StorePlacement(const QRect& bounds);

    /// The action order, the action settings and the destination settings of the store.
    void LoadJobSettings();
    void StoreActionSettings();
    void StoreDestinationSettings();
    /// The folder a source page shows first, when one is stored.
    std::optional<QString> StoredFolder(bool manualPage) const;
    /// Leaving the manual page with "Weiter": the folder it showed.
    void StoreManualFolder(const QString& folder);
    /// The manual page's thumbnail size, kept whenever the user changes it.
    std::optional<int> StoredThumbnailSize() const;
    void StoreThumbnailSize(int size);
    TFormatFilter StoredFormatFilter() const;
    /// Leaving the folder page with "Weiter": the folder it showed and the format switches.
    void StoreFolderImport(const QString& folder, const TFormatFilter& filter);

    /// Empties the items and switches every action off; the values the store does not keep
    /// (brightness, contrast, saturation, curves) go back to their defaults.
    void ResetJob();
    /// The job's items become the preview list's entries, in its order: its files, and its held
    /// pictures, shared with the list; `sourceType` is the page they came from (1 manual,
    /// 2 folder, 3 clipboard).
    void SetItems(const std::vector<TImageListModel::TEntry>& entries, int sourceType);
    /// The destination a clipboard job starts from: new mode with new file names.
    void PrepareDestination(bool clipboardSource);

  private:
    TSettingsStore fStore;
    TBatchJob fJob;
};

/// The per-user application-data folder, created when missing.
std::filesystem::path EnsureApplicationDataFolder();

}  // namespace quillmere::shell
