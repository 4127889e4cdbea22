#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/metafile/dc_state.h"
#include "io/metafile/device_context.h"
#include "io/metafile/metafile_header.h"
#include "io/metafile/record_fields.h"

namespace quillmere::metafile {

/// Plays the records of an enhanced metafile into a device context. EMF+ records, which live in
/// comment records, are passed over: dual files are drawn by their EMF records.
class TQmEmfPlayer {
  public:
    TQmEmfPlayer(const std::uint8_t* data, std::size_t size, const TEmfHeader& header,
                 TQmDeviceContext& dc);

    /// Plays every record up to the end record. False when the record structure is broken (a
    /// record shorter than its own header or reaching beyond the data, or no end record);
    /// records that are merely malformed or unknown are skipped.
    /// A set `cancelRequest` (may be null) stops the playing between records, as a failure.
    bool Play(const std::atomic<bool>* cancelRequest = nullptr);

  private:
    void PlayRecord(std::uint32_t type, TQmByteReader record);

    TQmGdiObject* ObjectSlot(std::uint32_t index);
    void SelectObject(std::uint32_t index);

    void CreatePen(TQmByteReader& record);
    void ExtCreatePen(TQmByteReader& record);
    void CreateBrush(TQmByteReader& record);
    void CreateDibBrush(TQmByteReader& record, bool monochrome);
    void CreateFont(TQmByteReader& record);
    void CreatePalette(TQmByteReader& record);

    void Poly(std::uint32_t type, TQmByteReader& record, TQmFieldWidth width);
    void PolyPoly(std::uint32_t type, TQmByteReader& record, TQmFieldWidth width);
    void PolyDraw(TQmByteReader& record, TQmFieldWidth width);
    void Arc(TQmByteReader& record, TQmArcKind kind);
    void ExtTextOut(TQmByteReader& record, std::size_t emrTextOffset, bool wide);
    void PolyTextOut(TQmByteReader& record, bool wide);
    void SmallTextOut(TQmByteReader& record);
    void BitBlt(std::uint32_t type, TQmByteReader& record);
    void StretchDiBits(TQmByteReader& record);
    void SetDiBitsToDevice(TQmByteReader& record);
    void GradientFill(TQmByteReader& record);
    void RegionRecord(std::uint32_t type, TQmByteReader& record);
    void ExtSelectClipRegion(TQmByteReader& record);

    TQmByteReader fFile;
    TEmfHeader fHeader;
    TQmDeviceContext& fDc;
    std::vector<TQmGdiObject> fObjects;
};

}  // namespace quillmere::metafile
