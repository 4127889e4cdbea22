#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "lang/message_text.h"
#include "platform/ini_file.h"

namespace quillmere::shell {

/// The texts of the current language: the numbered messages and the controls' texts of one
/// language file beside the program. Switching languages keeps a message whose key the new file
/// leaves empty, as a control keeps its text.
class TShellTexts {
  public:
    static constexpr int MessageCount = 201;

    explicit TShellTexts(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return fFolder; }
    /// The code whose file exists: `code` in lower case, else "de"; nothing when neither exists.
    std::optional<std::string> ResolveCode(const std::string& code) const;
    /// Loads the file of a code that ResolveCode answered.
    void Load(const std::string& code);
    const std::string& Code() const { return fCode; }

    /// Message n, empty when outside 0 to 200 or never given.
    QString Message(int n) const;
    QString Compose(const TQmMessageText& text) const;
    /// The text of a control key after the value rule; nothing when the key is missing or empty.
    std::optional<QString> ControlText(const QString& key) const;

    /// The language codes of the "*.ini" files beside the program, upper case, in the order the
    /// folder lists them.
    QStringList AvailableCodes() const;

  private:
    std::filesystem::path fFolder;
    std::string fCode;
    std::array<std::string, MessageCount> fMessages;
    TQmIniFile fIni;
};

/// The markup of the captions and headers ("<B>", "<FONT FACE="" SIZE="18">") as Qt rich text.
QString MarkupToRichText(const QString& markup);

}  // namespace quillmere::shell
