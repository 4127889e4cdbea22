#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;

namespace quillmere::shell {

class TImageListModel;

/// The results page: the header with the counts, the stored files as thumbnails, the warnings,
/// opening a file or its folder, and the way back to the main menu.
class TResultsPage : public QWidget {
    Q_OBJECT
  public:
    TResultsPage(TImageListModel& results, QWidget* parent = nullptr);

    void SetHeader(const QString& richText);
    void SetWarningsHeader(const QString& richText);
    void SetWarnings(const QStringList& lines);
    /// Empties the warnings (the results model is emptied by its owner).
    void Clear();

    QListView* ResultList() const { return fList; }
    QPlainTextEdit* WarningList() const { return fWarnings; }
    /// The path of the current entry (the one last clicked), empty when none is selected.
    QString CurrentPath() const;

  signals:
    void OpenFolderRequested(const QString& file);
    void OpenFileRequested(const QString& file);
    void MainMenu();

  private:
    TImageListModel& fResults;
    QLabel* fHeader;
    QListView* fList;
    QLabel* fWarningsHeader;
    QPlainTextEdit* fWarnings;
};

}  // namespace quillmere::shell
