#pragma once

#include <QObject>
#include <QStringList>
#include <array>

namespace quillmere::shell {

/// The format filter of the folder import: an all-formats switch and one switch per format.
/// Switching a format off switches the all-formats switch off; switching that on switches
/// every format on, and switching it off changes nothing else.
class TFormatSwitches : public QObject {
    Q_OBJECT
  public:
    struct TFormat {
        /// The name on the switch while it is on.
        const char* Name;
        /// The extensions it lets through, as the folder listing takes them.
        const char* Extensions;
    };
    static constexpr int Count = 12;
    static const std::array<TFormat, Count>& Formats();

    using QObject::QObject;

    bool All() const { return fAll; }
    bool Format(int index) const { return fFormats[static_cast<std::size_t>(index)]; }
    void SetAll(bool on);
    void SetFormat(int index, bool on);
    /// The stored state, without the coupling.
    void Restore(bool all, const std::array<bool, Count>& formats);

    /// What the listing lets through: `readable` with the all-formats switch on, otherwise the
    /// union of the extension lists of the formats switched on.
    QStringList Extensions(const QStringList& readable) const;

  signals:
    void Changed();

  private:
    bool fAll = true;
    std::array<bool, Count> fFormats = {true, true, true, true, true, true,
                                        true, true, true, true, true, true};
};

}  // namespace quillmere::shell
