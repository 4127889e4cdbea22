#pragma once

// The small PDF object model the PDF writer builds its documents from: values that know how to
// write themselves in PDF syntax.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/stream.h"

namespace quillmere {

/// Where objects are written: counts the bytes from the start of the document, so that the
/// cross-reference table can name every object's offset, and remembers a short write.
class TQmPDFOutput {
  public:
    explicit TQmPDFOutput(TQmStream& stream) : fStream(stream), fStart(stream.Position()) {}

    void Write(std::string_view text) {
        Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    void Write(std::span<const std::uint8_t> bytes);
    /// Bytes written since the document began.
    std::int64_t Offset() const { return fStream.Position() - fStart; }
    bool Failed() const { return fFailed; }

  private:
    TQmStream& fStream;
    std::int64_t fStart;
    bool fFailed = false;
};

/// A PDF value. Indirect objects (those added to a builder) also carry their object number
/// (their 1-based position in the builder's list) and, once written, their byte offset.
class TQmPDFObject {
  public:
    virtual ~TQmPDFObject() = default;
    /// Writes the value itself, without the "n 0 obj" frame of an indirect object.
    virtual void WriteTo(TQmPDFOutput& out) const = 0;

    std::int32_t ObjectNumber() const { return fObjectNumber; }
    void SetObjectNumber(std::int32_t number) { fObjectNumber = number; }
    std::int64_t Offset() const { return fOffset; }
    void SetOffset(std::int64_t offset) { fOffset = offset; }

  private:
    std::int32_t fObjectNumber = 0;
    std::int64_t fOffset = 0;
};

using TQmPDFObjectPtr = std::unique_ptr<TQmPDFObject>;

/// "n 0 R": a reference to an indirect object.
class TQmPDFRefObject final : public TQmPDFObject {
  public:
    explicit TQmPDFRefObject(const TQmPDFObject& target) : fTarget(target.ObjectNumber()) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    std::int32_t fTarget;
};

class TQmPDFIntegerObject final : public TQmPDFObject {
  public:
    explicit TQmPDFIntegerObject(std::int64_t value) : fValue(value) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    std::int64_t fValue;
};

/// A number written as an integer when it has no fraction, else with two decimals and "."
/// whatever the locale.
class TQmPDFRealObject final : public TQmPDFObject {
  public:
    explicit TQmPDFRealObject(double value) : fValue(value) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    double fValue;
};

class TQmPDFBooleanObject final : public TQmPDFObject {
  public:
    explicit TQmPDFBooleanObject(bool value) : fValue(value) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    bool fValue;
};

/// A literal string "(...)" of UTF-8 text. Parentheses, backslashes and carriage returns are
/// escaped, so any text keeps the file intact; text beyond ASCII is written as UTF-16 with a
/// byte order mark, the encoding PDF readers take for text strings.
class TQmPDFStringObject final : public TQmPDFObject {
  public:
    explicit TQmPDFStringObject(std::string text) : fText(std::move(text)) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    std::string fText;
};

/// "/Name"; characters outside "!" to "~", "#" and the delimiters are written as "#" and two
/// hexadecimal digits.
class TQmPDFNameObject final : public TQmPDFObject {
  public:
    explicit TQmPDFNameObject(std::string name) : fName(std::move(name)) {}
    void WriteTo(TQmPDFOutput& out) const override;

  private:
    std::string fName;
};

/// "[a b ]": each element followed by one blank.
class TQmPDFArrayObject final : public TQmPDFObject {
  public:
    void WriteTo(TQmPDFOutput& out) const override;
    TQmPDFArrayObject& Add(TQmPDFObjectPtr element);

  private:
    std::vector<TQmPDFObjectPtr> fElements;
};

/// "<< /Key value\n ... >>", entries in the order they were first set.
class TQmPDFDictionaryObject : public TQmPDFObject {
  public:
    void WriteTo(TQmPDFOutput& out) const override;
    /// Sets the entry, replacing the value of an existing key in its place.
    TQmPDFDictionaryObject& Set(const std::string& key, TQmPDFObjectPtr value);
    /// The value of the key, or nullptr.
    TQmPDFObject* Get(const std::string& key) const;
    bool IsEmpty() const { return fEntries.empty(); }

  protected:
    void WriteEntries(TQmPDFOutput& out) const;

  private:
    std::vector<std::pair<std::string, TQmPDFObjectPtr>> fEntries;
};

/// A stream: its dictionary with /Length added, then "\nstream\n", the data, "\nendstream".
class TQmPDFStreamObject final : public TQmPDFDictionaryObject {
  public:
    void WriteTo(TQmPDFOutput& out) const override;
    std::vector<std::uint8_t>& Data() { return fData; }
    const std::vector<std::uint8_t>& Data() const { return fData; }

  private:
    std::vector<std::uint8_t> fData;
};

/// Shorthands for building values.
TQmPDFObjectPtr PDFInteger(std::int64_t value);
TQmPDFObjectPtr PDFReal(double value);
TQmPDFObjectPtr PDFBoolean(bool value);
TQmPDFObjectPtr PDFName(std::string name);
TQmPDFObjectPtr PDFString(std::string text);
TQmPDFObjectPtr PDFRef(const TQmPDFObject& target);

/// The text of a number in the real format.
std::string FormatPDFReal(double value);

}  // namespace quillmere
