#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "io/byte_reader.h"
#include "io/metafile/dc_state.h"
#include "io/metafile/device_context.h"
#include "io/metafile/metafile_header.h"

namespace quillmere::metafile {

/// Plays the records of a Windows metafile into a device context.
class TQmWmfPlayer {
  public:
    TQmWmfPlayer(const std::uint8_t* data, std::size_t size, const TWmfHeader& header,
                 TQmDeviceContext& dc);

    /// Plays every record up to the end record or the end of the data. False when the record
    /// structure is broken (a record that claims to reach beyond the data, a size below the
    /// record header's, or data that stops inside a record); records that are merely malformed
    /// or unknown are skipped.
    /// A set `cancelRequest` (may be null) stops the playing between records, as a failure.
    bool Play(const std::atomic<bool>* cancelRequest = nullptr);

  private:
    void PlayRecord(std::uint16_t function, TQmByteReader params, std::uint32_t recordWords);

    // Object table: new objects take the lowest free slot.
    void AddObject(TQmGdiObject object);
    const TQmGdiObject* Object(std::uint16_t index) const;
    void SelectObject(std::uint16_t index);
    void DeleteObject(std::uint16_t index);

    void CreatePen(TQmByteReader& params);
    void CreateBrush(TQmByteReader& params);
    void CreateFont(TQmByteReader& params);
    void CreatePalette(TQmByteReader& params);
    void CreateRegion(TQmByteReader& params);
    void CreatePatternBrush(TQmByteReader& params);
    void CreateDibPatternBrush(TQmByteReader& params);

    void Polygon(TQmByteReader& params, bool closed);
    void PolyPolygon(TQmByteReader& params);
    void Arc(TQmByteReader& params, TQmArcKind kind);
    void TextOut(TQmByteReader& params);
    void ExtTextOut(TQmByteReader& params);
    void BitBlt(TQmByteReader& params, std::uint16_t function, std::uint32_t recordWords);
    void StretchDib(TQmByteReader& params);
    void SetDibToDevice(TQmByteReader& params);
    void DrawRegion(TQmByteReader& params, std::uint16_t function);

    TQmByteReader fFile;
    TWmfHeader fHeader;
    TQmDeviceContext& fDc;
    std::vector<TQmGdiObject> fObjects;
    std::set<std::size_t> fFreeSlots;  // lowest first
};

}  // namespace quillmere::metafile
