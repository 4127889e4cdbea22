// A program folder with the language files and a window over it, for the window's tests.
#pragma once

#include <QAbstractButton>
#include <optional>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ini_file.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/form_main.h"

namespace quillmere::shell::testing {

inline const QString SourceDir = QStringLiteral(QM_SOURCE_DIR);

/// A program folder with the shipped language files, and a settings file of its own.
struct TFixture {
    QTemporaryDir Folder;
    QString Program = Folder.filePath(QStringLiteral("program"));
    QString Settings = Folder.filePath(QStringLiteral("settings/Quillmere.ini"));

    TFixture() {
        QDir().mkpath(Program);
        for (const char* code : {"de", "en"}) {
            QFile::copy(SourceDir + "/data/lang/" + code + ".ini", Program + '/' + code + ".ini");
        }
    }
    void WriteFile(const QString& name, const QByteArray& text) const {
        QFile file(Program + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    std::string StoredValue(const char* name) const {
        const auto ini = quillmere::TQmIniFile::Load(Settings.toStdString());
        return ini.ReadString("Quillmere", name).value_or("");
    }
};

/// A window over a fixture, not yet started.
struct TWindow {
    TShellTexts Texts;
    TSession Session;
    TFormMain Form;

    explicit TWindow(const TFixture& fixture)
        : Texts(fixture.Program.toStdString()),
          Session(fixture.Settings.toStdString()),
          Form(Texts, Session) {
        Form.SetUrlOpener([](const QUrl&) {});
    }
    template <typename T>
    T* Find(const char* name) {
        T* child = Form.findChild<T*>(QLatin1String(name));
        if (child == nullptr) {
            qFatal("no control %s", name);
        }
        return child;
    }
    void Click(const char* name) { Find<QAbstractButton>(name)->click(); }

    /// New mode into `folder`, with a new format when `formatIndex` is given.
    void SendTo(const QString& folder, std::optional<int> formatIndex = {}) {
        auto& destination = Session.Job().Destination;
        destination.NewFolder = true;
        destination.NewFolderValue = folder.toStdString();
        destination.NewExtension = formatIndex.has_value();
        destination.FormatIndex = formatIndex.value_or(destination.FormatIndex);
    }

    /// Puts the files into the list of the manual page and runs them from the window's
    /// buttons; true when the results page was shown within a minute.
    bool RunFromTheButtons(const QStringList& files) {
        Click("TileManual");
        for (const QString& file : files) {
            Form.SourceList().Append(file);
        }
        Click("ButtonManualNext");
        Click("ButtonBatchNext");
        QSignalSpy shown(&Form, &TFormMain::RunShown);
        Click("ButtonDestinationStart");
        return shown.count() > 0 || shown.wait(60000);
    }
};

}  // namespace quillmere::shell::testing
