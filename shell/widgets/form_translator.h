#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quillmere::shell {

/// Sets the texts of a window's controls from a language file. A control's key is its object
/// name, "_" and the property ("ButtonNext_Caption", "ComboFormat_Items[2]"); a key the file
/// lacks leaves the text the control has, so every control keeps its designed text until a file
/// names it.
class TFormTranslator {
  public:
    /// The text of a key, after the value rule; nothing when the file has none.
    using TLookup = std::function<std::optional<QString>(const QString& key)>;

    /// Controls whose text is the user's input or the program's own output (value fields,
    /// counts, headers): their texts are never replaced.
    void SetIgnoreControls(QSet<QString> names) { fIgnore = std::move(names); }

    /// Translates `root` (its own tool tip and window title, not its caption) and every named
    /// control below it.
    void Translate(QWidget* root, const TLookup& lookup) const;

  private:
    void TranslateControl(QWidget* control, const TLookup& lookup) const;

    QSet<QString> fIgnore;
};

}  // namespace quillmere::shell
