#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

#include "shell/bridge/background_work.h"

namespace quillmere::shell {

class TImageListModel;

/// What adding to the preview list asks of the window.
class TSourceAdderHost {
  public:
    virtual ~TSourceAdderHost() = default;
    /// The list holds this file already: true to pass over it and go on, false ("Abbrechen")
    /// to stop adding.
    virtual bool AskDuplicateGoesOn(const QString& path) = 0;
    /// The folder listing found no image.
    virtual void TellFolderEmpty() = 0;
};

/// Adds files to the preview list: a selection dropped from the explorer or the desktop, or
/// every image of a folder that passes the format filter. Adding goes on in slices between
/// which the window handles its events, so a long import never freezes it and can be stopped.
/// Files that vanished are passed over; a file the list holds already is asked about.
class TSourceAdder : public QObject {
    Q_OBJECT
  public:
    TSourceAdder(TImageListModel& list, TSourceAdderHost& host, QObject* parent = nullptr);
    /// Stops adding; a folder listing on its way is dropped.
    ~TSourceAdder() override;

    /// Inserts the files before `row` (-1: at the end) in the order given. False when adding
    /// is going on already.
    bool AddFiles(const QStringList& paths, int row);
    /// Lists the images of the folder (not its subfolders) whose extension is in `extensions`
    /// (lower case, without dots) off the window's thread, then appends them in the listing's
    /// order. False when adding is going on already.
    bool ImportFolder(const QString& folder, const QStringList& extensions);

    /// From the call that starts adding until the last file is added or adding stopped.
    bool Running() const { return fRunning; }
    /// Adding stops before the next file.
    void RequestStop();

  signals:
    void RunningChanged(bool running);

  private:
    void Begin();
    void ListingArrived(const QStringList& files);
    void AddSlice();
    void Finish();

    TImageListModel& fList;
    TSourceAdderHost& fHost;
    QStringList fPaths;
    int fNext = 0;
    /// Where the next file goes, -1 at the end.
    int fRow = -1;
    bool fRunning = false;
    bool fStopRequested = false;
    /// The folder's listing, on the program's pool: only the one awaited last arrives.
    TBackgroundWork fListing{this};
};

}  // namespace quillmere::shell
