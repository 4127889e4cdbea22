#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace quillmere::shell {

/// The main menu: four tiles (manual selection, folder import, clipboard monitoring, help) and
/// the version label.
class TMainMenuPage : public QWidget {
    Q_OBJECT
  public:
    explicit TMainMenuPage(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return fVersion; }

  signals:
    void ManualChosen();
    void FolderChosen();
    void ClipboardChosen();
    void HelpChosen();

  private:
    QToolButton* AddTile(const char* name, const QString& text, const QString& icon);

    QLabel* fVersion;
};

}  // namespace quillmere::shell
