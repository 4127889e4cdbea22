/*
 * Connects libjpeg to the program's streams. A decompressor and a compressor each wrap a library
 * object and a 64 KiB buffer between the library and a TQmStream. Library errors never return: the
 * error manager sets the caller's aborting flag, formats the message and longjmps back to the
 * setjmp of whichever wrapper method is running, and that method returns false. During
 * decompression the progress monitor stops a cancelled read or one with too many progressive scans
 * the same way. ReadHeader or Create must run first, because it creates the library object; the
 * destructors destroy it only if that happened.
 */
#include "io/jpeg/jpeg_codec.h"

#include <algorithm>
#include <cstdio>

#include <jerror.h>

#include "io/limits.h"
#include "io/progress.h"

namespace quillmere {

namespace {

// Sizes both the source and the destination buffer, and is the refill and flush unit.
constexpr std::size_t StreamBufferBytes = 64 * 1024;

// Replaces libjpeg's default handler, which would end the process. Control lands in the setjmp of
// the wrapper method that called the library.
[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
    *error->Aborting = true;
    error->Pub.format_message(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Negative levels are warnings, which are counted with the last code kept; trace messages are
// dropped, and nothing is printed.
void EmitMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
    if (level < 0) {
        ++error->Warnings;
        error->LastWarning = error->Pub.msg_code;
    }
}

void OutputMessage(j_common_ptr) {}

/// Called by the library while it decodes, once per row of blocks: a progressive image with more
/// scans than any real file has, or a cancel request from another thread, ends the
/// decompression like a fatal error. The input pass of a progressive image decodes every scan
/// before the first row comes out, so the row loop alone could not stop it in time.
void MonitorDecompression(j_common_ptr info) {
    // Only a decompressor has the scan fields read below.
    if (info->is_decompressor == 0) {
        return;
    }
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    const auto* monitor = reinterpret_cast<const TJpegMonitor*>(info->progress);
    auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
    if (CancelRequested(monitor->CancelRequest)) {
        *error->Aborting = true;
        std::snprintf(error->Message, sizeof error->Message, "cancelled");
        std::longjmp(error->Jump, 1);
    }
    // Baseline images, and progressive ones within the limit, carry on.
    if (decompress->progressive_mode == 0 ||
        decompress->input_scan_number <= limits::MaxJpegScans.Value) {
        return;
    }
    *error->Aborting = true;
    std::snprintf(error->Message, sizeof error->Message, "more than %s (%lld) progressive scans",
                  limits::MaxJpegScans.Name, static_cast<long long>(limits::MaxJpegScans.Value));
    std::longjmp(error->Jump, 1);
}

// Starts from libjpeg's standard handlers and replaces the ones that would exit or print.
void InitErrorManager(TJpegErrorManager& error, bool& aborting) {
    jpeg_std_error(&error.Pub);
    error.Pub.error_exit = ErrorExit;
    error.Pub.emit_message = EmitMessage;
    error.Pub.output_message = OutputMessage;
    error.Aborting = &aborting;
}

// --- Source manager ----------------------------------------------------------------------------

void InitSource(j_decompress_ptr info) {
    // No byte has come yet, so FillInputBuffer can tell an empty stream from a truncated one.
    reinterpret_cast<TJpegSource*>(info->src)->StartOfFile = true;
}

// At the end of the data it supplies a fake EOI marker and warns, so libjpeg finishes rather than
// failing, and it records HitEnd. Only a stream that yields no byte at all sets the aborting flag
// here. It never suspends, because it always returns TRUE.
boolean FillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<TJpegSource*>(info->src);
    std::int64_t got = source->Stream->Read(source->Buffer, StreamBufferBytes);
    if (got <= 0) {
        if (source->StartOfFile) {
            *source->Aborting = true;
        }
        WARNMS(info, JWRN_JPEG_EOF);
        source->Buffer[0] = 0xFF;
        source->Buffer[1] = JPEG_EOI;
        got = 2;
        source->HitEnd = true;
    }
    source->Pub.next_input_byte = source->Buffer;
    source->Pub.bytes_in_buffer = static_cast<std::size_t>(got);
    source->StartOfFile = false;
    return TRUE;
}

// Lets a skip run past the buffer by refilling it. Past the end of the data each refill gives the
// 2 fake bytes, so count still reaches zero.
void SkipInputData(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<TJpegSource*>(info->src);
    while (count > 0) {
        if (source->Pub.bytes_in_buffer == 0) {
            FillInputBuffer(info);
        }
        const auto step =
            std::min<std::size_t>(static_cast<std::size_t>(count), source->Pub.bytes_in_buffer);
        source->Pub.next_input_byte += step;
        source->Pub.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

// Nothing to release, because the buffer belongs to the decompressor.
void TermSource(j_decompress_ptr) {}

// --- Destination manager -----------------------------------------------------------------------

void InitDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    destination->Pub.next_output_byte = destination->Buffer;
    destination->Pub.free_in_buffer = StreamBufferBytes;
}

// A short write only raises the aborting flag; compression keeps going and the wrappers keep
// returning true.
void Flush(TJpegDestination& destination, std::size_t bytes) {
    const auto count = static_cast<std::int64_t>(bytes);
    if (count > 0 && destination.Stream->Write(destination.Buffer, count) != count) {
        *destination.Aborting = true;
    }
}

// libjpeg calls this only when the buffer is full, so the whole buffer is written.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    Flush(*destination, StreamBufferBytes);
    destination->Pub.next_output_byte = destination->Buffer;
    destination->Pub.free_in_buffer = StreamBufferBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TJpegDestination*>(info->dest);
    // Writes the remainder left after the last full flush; jpeg_finish_compress calls this.
    Flush(*destination, StreamBufferBytes - destination->Pub.free_in_buffer);
}

}  // namespace

// --- Decompressor ------------------------------------------------------------------------------

J_DCT_METHOD DctMethod(TQmIOJPEGDctMethod method) {
    // Any other value, qmJPEG_ISLOW included, selects the slow integer DCT.
    switch (method) {
        case qmJPEG_IFAST:
            return JDCT_IFAST;
        case qmJPEG_FLOAT:
            return JDCT_FLOAT;
        default:
            return JDCT_ISLOW;
    }
}

// Only wires up callbacks and the buffer. The flag, the cancel request and the stream are stored
// by pointer, so they must outlive the object.
TJpegDecompressor::TJpegDecompressor(TQmStream& stream, bool& aborting,
                                     const std::atomic<bool>* cancelRequest)
    : fBuffer(StreamBufferBytes) {
    InitErrorManager(fError, aborting);
    fInfo.err = &fError.Pub;
    fSource.Pub.init_source = InitSource;
    fSource.Pub.fill_input_buffer = FillInputBuffer;
    fSource.Pub.skip_input_data = SkipInputData;
    fSource.Pub.resync_to_restart = jpeg_resync_to_restart;
    fSource.Pub.term_source = TermSource;
    fSource.Stream = &stream;
    fSource.Buffer = fBuffer.data();
    fSource.Aborting = &aborting;
    fMonitor.Pub.progress_monitor = MonitorDecompression;
    fMonitor.CancelRequest = cancelRequest;
}

TJpegDecompressor::~TJpegDecompressor() {
    // Set once jpeg_create_decompress has run, even if a later step jumped.
    if (fCreated) {
        jpeg_destroy_decompress(&fInfo);
    }
}

bool TJpegDecompressor::ReadHeader() {
    // Each method has its own setjmp, because the jump target must be a frame that is still live
    // while the library runs.
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&fInfo);
    fCreated = true;
    fInfo.src = &fSource.Pub;
    fInfo.progress = &fMonitor.Pub;
    // Keeps COM and APP0 to APP15 segments up to 0xFFFF bytes each, for the metadata and segment
    // list the caller reads.
    jpeg_save_markers(&fInfo, JPEG_COM, 0xFFFF);
    for (int marker = JPEG_APP0; marker <= JPEG_APP0 + 15; ++marker) {
        jpeg_save_markers(&fInfo, marker, 0xFFFF);
    }
    // With TRUE, a stream holding only tables is an error rather than a result.
    jpeg_read_header(&fInfo, TRUE);
    return true;
}

bool TJpegDecompressor::StartDecompress() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_start_decompress(&fInfo);
    return true;
}

// Lets the caller learn the output size after choosing a scale, before StartDecompress.
bool TJpegDecompressor::CalcOutputDimensions() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_calc_output_dimensions(&fInfo);
    return true;
}

bool TJpegDecompressor::ReadScanline(std::uint8_t* row) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    JSAMPROW rows[1] = {row};
    // Also false when no row comes out, for example once every row has been read.
    return jpeg_read_scanlines(&fInfo, rows, 1) == 1;
}

bool TJpegDecompressor::FinishDecompress() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_finish_decompress(&fInfo);
    return true;
}

// --- Compressor --------------------------------------------------------------------------------

TJpegCompressor::TJpegCompressor(TQmStream& stream, bool& aborting) : fBuffer(StreamBufferBytes) {
    // The library object is created later, in Create.
    InitErrorManager(fError, aborting);
    fInfo.err = &fError.Pub;
    fDestination.Pub.init_destination = InitDestination;
    fDestination.Pub.empty_output_buffer = EmptyOutputBuffer;
    fDestination.Pub.term_destination = TermDestination;
    fDestination.Stream = &stream;
    fDestination.Buffer = fBuffer.data();
    fDestination.Aborting = &aborting;
}

TJpegCompressor::~TJpegCompressor() {
    if (fCreated) {
        jpeg_destroy_compress(&fInfo);
    }
}

bool TJpegCompressor::Create(std::int32_t width, std::int32_t height, J_COLOR_SPACE inColorSpace,
                             int components) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_create_compress(&fInfo);
    fCreated = true;
    fInfo.dest = &fDestination.Pub;
    fInfo.image_width = static_cast<JDIMENSION>(width);
    fInfo.image_height = static_cast<JDIMENSION>(height);
    fInfo.in_color_space = inColorSpace;
    fInfo.input_components = components;
    // jpeg_set_defaults needs in_color_space already set. SetColorSpace, SetQuality and
    // SimpleProgression then override its choices, and they must come before StartCompress.
    jpeg_set_defaults(&fInfo);
    return true;
}

bool TJpegCompressor::SetColorSpace(J_COLOR_SPACE colorSpace) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_set_colorspace(&fInfo, colorSpace);
    return true;
}

bool TJpegCompressor::SetQuality(int quality) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    // TRUE keeps the quantization values in the baseline range 1 to 255.
    jpeg_set_quality(&fInfo, quality, TRUE);
    return true;
}

bool TJpegCompressor::SimpleProgression() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    jpeg_simple_progression(&fInfo);
    return true;
}

bool TJpegCompressor::StartCompress() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    // TRUE writes complete tables into the file.
    jpeg_start_compress(&fInfo, TRUE);
    return true;
}

bool TJpegCompressor::WriteMarker(int code, const std::uint8_t* data, unsigned length) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    // libjpeg accepts markers only after StartCompress and before the first scanline.
    jpeg_write_marker(&fInfo, code, data, length);
    return true;
}

bool TJpegCompressor::WriteScanline(const std::uint8_t* row) {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    // libjpeg only reads input rows; its interface predates const.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    return jpeg_write_scanlines(&fInfo, rows, 1) == 1;
}

bool TJpegCompressor::FinishCompress() {
    if (setjmp(fError.Jump) != 0) {
        return false;
    }
    // Ends with TermDestination, which flushes the rest of the buffer.
    jpeg_finish_compress(&fInfo);
    return true;
}

}  // namespace quillmere
