#pragma once

// The libjpeg structures of one read or one write, owned by objects that destroy them in every
// outcome. libjpeg reports fatal errors by jumping back to the last setjmp; every library call
// therefore runs inside one of the small guarded methods below, which arm setjmp, hold no object
// with a destructor, and answer false (with the abort flag set) when the library failed.

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "io/io_params.h"
#include "io/stream.h"

namespace quillmere {

/// The library's DCT for the one chosen in the I/O parameters, for reading and writing.
J_DCT_METHOD DctMethod(TQmIOJPEGDctMethod method);

/// The error manager shared by both directions: fatal errors set the abort flag and jump back
/// to the guarded step, keeping the library's text of the error; warnings are counted;
/// messages are never printed.
struct TJpegErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    bool* Aborting;
    std::int32_t Warnings;
    std::int32_t LastWarning;
    char Message[JMSG_LENGTH_MAX];
};

/// Stops a progressive decompression after limits::MaxJpegScans scans, as libjpeg-turbo's own
/// tools do through the progress monitor, and any decompression once another thread sets
/// CancelRequest (may be null).
struct TJpegMonitor {
    jpeg_progress_mgr Pub;
    const std::atomic<bool>* CancelRequest;
};

/// Reads JPEG data from a stream through a 64 KiB buffer. At the end of the data it inserts an
/// EOI marker, as libjpeg expects, and remembers that the data ended early.
struct TJpegSource {
    jpeg_source_mgr Pub;
    TQmStream* Stream;
    JOCTET* Buffer;
    bool StartOfFile;
    bool HitEnd;
    bool* Aborting;
};

/// Writes compressed data to a stream in 64 KiB blocks; a short write sets the abort flag.
struct TJpegDestination {
    jpeg_destination_mgr Pub;
    TQmStream* Stream;
    JOCTET* Buffer;
    bool* Aborting;
};

/// One decompression: create, read the header, start, read rows, finish; destroyed with the
/// object.
class TJpegDecompressor {
  public:
    TJpegDecompressor(TQmStream& stream, bool& aborting,
                      const std::atomic<bool>* cancelRequest = nullptr);
    ~TJpegDecompressor();
    TJpegDecompressor(const TJpegDecompressor&) = delete;
    TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

    /// Creates the library object, keeps COM and APP0..APP15 segments, reads the header.
    bool ReadHeader();
    bool StartDecompress();
    /// The output size for the chosen scale, without starting the decompression.
    bool CalcOutputDimensions();
    /// Decodes the next row into `row` (output_width x output_components bytes).
    bool ReadScanline(std::uint8_t* row);
    bool FinishDecompress();

    jpeg_decompress_struct& Info() { return fInfo; }
    /// Whether the data ended before the library had all it wanted.
    bool HitEnd() const { return fSource.HitEnd; }
    std::int32_t Warnings() const { return fError.Warnings; }
    std::int32_t LastWarning() const { return fError.LastWarning; }
    /// The library's text of the fatal error that stopped the decompression; empty without one.
    const char* ErrorMessage() const { return fError.Message; }

  private:
    jpeg_decompress_struct fInfo{};
    TJpegErrorManager fError{};
    TJpegSource fSource{};
    TJpegMonitor fMonitor{};
    std::vector<JOCTET> fBuffer;
    bool fCreated = false;
};

/// One compression: create, set up (by the caller through Info()), start, write markers and
/// rows, finish; destroyed with the object.
class TJpegCompressor {
  public:
    TJpegCompressor(TQmStream& stream, bool& aborting);
    ~TJpegCompressor();
    TJpegCompressor(const TJpegCompressor&) = delete;
    TJpegCompressor& operator=(const TJpegCompressor&) = delete;

    /// Creates the library object with the given input layout and the library defaults.
    bool Create(std::int32_t width, std::int32_t height, J_COLOR_SPACE inColorSpace,
                int components);
    bool SetColorSpace(J_COLOR_SPACE colorSpace);
    bool SetQuality(int quality);
    bool SimpleProgression();
    bool StartCompress();
    bool WriteMarker(int code, const std::uint8_t* data, unsigned length);
    bool WriteScanline(const std::uint8_t* row);
    bool FinishCompress();

    jpeg_compress_struct& Info() { return fInfo; }

  private:
    jpeg_compress_struct fInfo{};
    TJpegErrorManager fError{};
    TJpegDestination fDestination{};
    std::vector<JOCTET> fBuffer;
    bool fCreated = false;
};

}  // namespace quillmere
