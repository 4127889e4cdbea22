#pragma once

#include <array>

#include "shell/presenters/format_switches.h"
#include "shell/widgets/wizard_page.h"

class QPushButton;

namespace quillmere::shell {

class TFolderTree;
class TSwitchButton;

/// Folder import: the images of the chosen folder that pass the format filter join the
/// preview list.
class TFolderPage : public TWizardPage {
    Q_OBJECT
  public:
    TFolderPage(TFormatSwitches& switches, QWidget* parent = nullptr);

    TFolderTree* Tree() const { return fTree; }
    /// The captions of the all-formats switch (`index` -1) or of a format's switch.
    void SetSwitchCaptions(int index, const QString& on, const QString& off);
    /// While an import runs, "Weiter" and "Ordner einlesen" wait for it.
    void SetImporting(bool importing);

  signals:
    void ImportRequested();
    void Next();
    void Cancel();

  private:
    void ShowSwitches();

    TFormatSwitches& fSwitches;
    TFolderTree* fTree;
    TSwitchButton* fAll;
    std::array<TSwitchButton*, TFormatSwitches::Count> fFormats{};
    QPushButton* fImport;
    QPushButton* fNext;
};

}  // namespace quillmere::shell
