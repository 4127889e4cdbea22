/*
 * Serves the texts of one language file in a folder. Load reads the numbered messages into
 * fMessages and keeps the parsed file in fIni, so control texts can be looked up later. Load
 * overwrites only the messages the file gives with a non-empty value, so texts from an earlier
 * load stay where the new file is silent. Compose joins a message's parts from numbered messages,
 * control-text patterns and literal values.
 */
#include "shell/bridge/shell_texts.h"

#include <QRegularExpression>
#include <algorithm>
#include <cctype>

#include "lang/messages.h"
#include "platform/error.h"

namespace quillmere::shell {

namespace {

constexpr const char* Section = "FormMain";

std::string Lower(std::string text) {
    // Each char is passed as unsigned char, since std::tolower is undefined for negative values;
    // only single-byte letters change.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

TShellTexts::TShellTexts(std::filesystem::path folder) : fFolder(std::move(folder)) {}

std::optional<std::string> TShellTexts::ResolveCode(const std::string& code) const {
    const auto file = FindLanguageFile(fFolder, code);
    if (!file) {
        return std::nullopt;
    }
    // The answer is the stem of the file actually found, lower-cased: "DE.ini" gives "de".
    return Lower(file->stem().string());
}

void TShellTexts::Load(const std::string& code) {
    fCode = Lower(code);
    fIni = TQmIniFile::Load(fFolder / (fCode + ".ini"));
    for (int n = 0; n < MessageCount; ++n) {
        // The keys run from "Str0" to "Str200". A missing or empty key keeps the previous message.
        const auto value = fIni.ReadString(Section, "Str" + std::to_string(n));
        if (value && !value->empty()) {
            const std::string text = ApplyValueRule(*value);
            // A value of the two markers alone leaves a message as it was.
            if (!text.empty()) {
                fMessages[static_cast<std::size_t>(n)] = text;
            }
        }
    }
}

QString TShellTexts::Message(int n) const {
    if (n < 0 || n >= MessageCount) {
        return {};
    }
    return QString::fromStdString(fMessages[static_cast<std::size_t>(n)]);
}

QString TShellTexts::Compose(const TQmMessageText& text) const {
    QString composed;
    for (const TQmMessageText::TPart& part : text.Parts()) {
        if (part.Key == TQmMessageText::NamedKey) {
            // A text of the language file with values, as the error of a file that cannot be
            // opened: the English text of the core where the file has none.
            const std::optional<QString> pattern = ControlText(QString::fromStdString(part.Value));
            // A named part is the language file's pattern filled with the part's values, or the
            // part's fallback text when the file has no pattern.
            composed += QString::fromStdString(
                pattern ? FilledIn(pattern->toStdString(), part.Values) : part.Fallback);
            continue;
        }
        // A non-negative key is a message number, and an out-of-range number gives empty text. A
        // negative key uses the part's literal value.
        composed += part.Key >= 0 ? Message(part.Key) : QString::fromStdString(part.Value);
    }
    return composed;
}

std::optional<QString> TShellTexts::ControlText(const QString& key) const {
    const auto value = fIni.ReadString(Section, key.toStdString());
    // An empty value counts as missing, so callers keep their own text.
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(ApplyValueRule(*value));
}

QStringList TShellTexts::AvailableCodes() const {
    QStringList codes;
    std::error_code error;
    // With the error_code overload an unreadable folder yields an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(fFolder, error)) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file(error) && Lower(path.extension().string()) == ".ini") {
            // Both the ".ini" test and the code ignore case: "en.INI" is listed as "EN".
            codes << QString::fromStdString(path.filename().string()).left(2).toUpper();
        }
    }
    return codes;
}

QString MarkupToRichText(const QString& markup) {
    // Built once for all calls. The size becomes points and other attributes are dropped: <FONT
    // FACE="" SIZE="18"> turns into <span style="font-size:18pt">.
    static const QRegularExpression font(QStringLiteral("<FONT[^>]*SIZE=\"(\\d+)\"[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString html = markup;
    html.replace(font, QStringLiteral("<span style=\"font-size:\\1pt\">"));
    html.replace(QStringLiteral("</FONT>"), QStringLiteral("</span>"), Qt::CaseInsensitive);
    // Only CR LF pairs become line breaks; a lone LF is left as it is.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    return html;
}

}  // namespace quillmere::shell
