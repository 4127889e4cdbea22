#pragma once

#include <QString>
#include <functional>

#include "engine/batch_runner.h"
#include "shell/widgets/wizard_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace quillmere {
struct TBatchJob;
}

namespace quillmere::shell {

class TCollapsiblePanel;
class TPanelStack;
class TSwitchButton;

/// The destination page: keep the names and formats (replacing the sources) or make new files,
/// with the three groups new names, new format and new folder as an accordion of panels. Every
/// control writes into the job at once.
class TDestinationPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TDestinationPage(TBatchJob& job, QWidget* parent = nullptr);

    enum TGroup { gNames, gFormat, gFolder };
    TCollapsiblePanel* Group(TGroup group) const;
    TPanelStack* Stack() const { return fStack; }

    /// Shows the job's destination; keep mode is offered only when `keepAllowed` (not for a
    /// clipboard job).
    void ShowSettings(bool keepAllowed);
    /// The group captions (new names, new format, new folder) and the on/off captions.
    void SetCaptions(const QString& names, const QString& format, const QString& folder,
                     const QString& on, const QString& off);
    /// A start check sent the user back: open the group of the field and put the focus there.
    void FocusField(TFocusField field);
    /// The line under the groups: what the current preview image becomes.
    void ShowEstimate(const QString& text);

    /// How the folder dialog is shown: it gets the folder to start at and answers the chosen
    /// one, or an empty text. By default QFileDialog.
    void SetFolderDialog(std::function<QString(const QString& start)> dialog) {
        fFolderDialog = std::move(dialog);
    }

  signals:
    void Back();
    void Cancel();
    void Start();
    /// A setting that changes the estimate changed.
    void OutputChanged();

  private:
    void BuildNames(QWidget* content);
    void BuildFormat(QWidget* content);
    void BuildFolder(QWidget* content);
    TCollapsiblePanel* AddGroup(const char* name, int expandedHeight);
    void GroupSwitched(TGroup group, bool on);
    void ShowNameSwitches();
    void EnableFormatFields();
    void BrowseFolder();

    TBatchJob& fJob;
    QRadioButton* fKeep;
    QRadioButton* fNew;
    TPanelStack* fStack;
    std::array<TCollapsiblePanel*, 3> fGroups{};
    TSwitchButton* fNewName;
    QLineEdit* fNewNameValue;
    TSwitchButton* fAddString;
    QLineEdit* fAddStringValue;
    QRadioButton* fAddFront;
    QRadioButton* fAddBack;
    TSwitchButton* fEnumerate;
    QLineEdit* fSeparator;
    QLineEdit* fStart;
    QComboBox* fFormat;
    QComboBox* fColors;
    QSpinBox* fQuality;
    QSpinBox* fCompression;
    QLineEdit* fFolder;
    QLabel* fEstimate;
    std::function<QString(const QString&)> fFolderDialog;
};

}  // namespace quillmere::shell
